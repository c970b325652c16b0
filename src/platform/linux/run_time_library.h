#pragma once

// A shared library opened when its first call is needed rather than linked, so that it costs
// nothing at start. `purpose` names the feature in the debug log ("system proxy").
namespace RunTimeLibrary {

// The library by its versioned name, or nullptr (the reason in the debug log).
void* open(const char* soname, const char* purpose);

// The call `name` in the library and what it loaded with it, or nullptr (noted in the debug
// log, and `complete` cleared).
void* call(void* handle, const char* name, const char* purpose, bool& complete);

}  // namespace RunTimeLibrary

/*
 * Wraps dlopen() and dlsym() so that a missing library or symbol is logged and returned as
 * nullptr.
 */
#include "platform/linux/run_time_library.h"

#include <dlfcn.h>

#include "base/debug_log.h"

void* RunTimeLibrary::open(const char* soname, const char* purpose) {
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) VLOG() << purpose << ": library not available:" << ::dlerror();
    return handle;
}

void* RunTimeLibrary::call(void* handle, const char* name, const char* purpose, bool& complete) {
    void* symbol = ::dlsym(handle, name);
    if (!symbol) {
        VLOG() << purpose << ": library lacks" << name;
        // Only ever cleared here, so one flag can cover a series of lookups.
        complete = false;
    }
    return symbol;
}

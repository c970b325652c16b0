#pragma once

// A JSON object whose values are texts or null, the form of the system-proxy backup on every OS
// (names of the settings a proxy changes, each with its value or null for unset). Standard C++
// only, so that the Windows layer writes and reads it without Qt; QJsonDocument reads what it
// writes and the other way round.

#include <map>
#include <optional>
#include <string>

namespace FlatJson {

using Object = std::map<std::string, std::optional<std::string>>;  // UTF-8 throughout

// Compact, names in byte order: what QJsonDocument::Compact writes for the same object (of
// ASCII names; Qt orders others by UTF-16).
std::string write(const Object& object);
// Nothing when the text is not one such object (a number, a nested value, a repeated name,
// anything after it, malformed UTF-16 escapes).
std::optional<Object> read(const std::string& text);

}  // namespace FlatJson

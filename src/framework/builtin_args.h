// Reading a built-in's JSON arguments: each reader names the key it wanted when
// the value is missing or of the wrong kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/framework.h"
#include "platform/json.h"

namespace velmora::fw::args {

// Thrown by the readers; the call is refused with "invalid args for command <name>: <reason>".
struct BadArgs {
  std::string reason;
};

const Json& member(const Json& args, const char* key);
std::string text(const Json& args, const char* key);
std::optional<std::string> optional_text(const Json& args, const char* key);
// Absent counts as false.
bool flag(const Json& args, const char* key);
std::optional<bool> optional_flag(const Json& args, const char* key);
double number(const Json& args, const char* key);
std::optional<double> optional_number(const Json& args, const char* key);
std::uint64_t unsigned_number(const Json& args, const char* key);
std::vector<std::string> texts(const Json& args, const char* key);
std::vector<FileFilter> filters(const Json& args);
// {"x": …, "y": …} under key.
Position position(const Json& args, const char* key);
std::optional<Position> optional_position(const Json& args, const char* key);
// {"width": …, "height": …} under key.
Size size(const Json& args, const char* key);

// A JSON string literal of the text.
std::string quote(const std::string& text);

}  // namespace velmora::fw::args

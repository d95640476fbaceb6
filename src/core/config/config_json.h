// The JSON forms of the configuration records: pretty text for the file, compact
// text for command results and events, and the reader for text and for parsed values.
#pragma once

#include <string>
#include <string_view>

#include "core/config/app_config.h"
#include "platform/json.h"
#include "platform/result.h"

namespace velmora::config {

// The file's form: two-space indentation, one member per line, no final line break.
std::string to_json_pretty(const AppConfig& config);
// The form of command results and events: no white space at all.
std::string to_json(const AppConfig& config);

// Reads a record from JSON text. Errors carry " at line L column C" where the
// reader stopped: "missing field `version` at line 1 column 2".
Result<AppConfig> from_json_text(std::string_view text);
// Reads a record from an already parsed value (a command's argument); errors
// carry no position.
Result<AppConfig> from_json_value(const Json& value);

}  // namespace velmora::config

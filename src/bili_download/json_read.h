// Reading values of the site's answers: a missing key, or a key looked up in
// something that is not an object, reads as null; only a JSON integer that fits
// a signed 64-bit integer counts as an integer, only a JSON string as a text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.h"

namespace velmora::bili_download {

const Json& member(const Json& value, std::string_view key);
std::optional<std::int64_t> json_int(const Json& value);
std::optional<std::string> json_text(const Json& value);
// "code" is the integer 0.
bool answer_ok(const Json& answer);
// "message" when it is a text, else "未知错误".
std::string answer_message(const Json& answer);

}  // namespace velmora::bili_download

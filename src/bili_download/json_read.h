// Reading values of the site's answers, by the same rules as the login reads
// them (bili_web/site_http.h): a missing key, or a key looked up in something
// that is not an object, reads as null; only a JSON integer that fits a signed
// 64-bit integer counts as an integer, only a JSON string as a text.
#pragma once

#include <optional>
#include <string>

#include "bili_web/site_http.h"
#include "platform/json.h"

namespace velmora::bili_download {

using bili_web::answer_message;  // "message" when it is a text, else "未知错误"
using bili_web::as_int64;
using bili_web::is_success;  // "code" is the integer 0
using bili_web::member;

std::optional<std::string> json_text(const Json& value);

}  // namespace velmora::bili_download

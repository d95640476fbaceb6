// The text of an answer body, decoded by the charset its Content-Type names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::bili_download {

// The charset parameter of a Content-Type value, lower case, if any.
std::optional<std::string> content_type_charset(std::string_view content_type);

// A byte-order mark decides first, then the charset; UTF-8 when there is none or
// the decoder does not know it. Undecodable bytes become U+FFFD.
std::string decode_body_text(std::string_view body, std::optional<std::string> charset);

}  // namespace velmora::bili_download

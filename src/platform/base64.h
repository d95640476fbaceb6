// Standard Base64 with "=" padding: binary data crosses the page bridge in it and
// sealed secrets are stored in it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::base64 {

std::string encode(std::string_view bytes);
// nullopt unless the text is canonical padded Base64 (no white space, no other characters).
std::optional<std::string> decode(std::string_view text);

}  // namespace velmora::base64

// Standard Base64 with padding: binary data crosses the page bridge in it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::fw {

std::string base64_encode(std::string_view bytes);
// nullopt when the text is not standard Base64.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace velmora::fw

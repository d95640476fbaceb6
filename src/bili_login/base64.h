// Standard Base64 (RFC 4648 alphabet, "=" padding) through OpenSSL.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::bili_login {

std::string base64_encode(std::string_view bytes);
// nullopt unless the text is canonical padded Base64 (no white space, no other characters).
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace velmora::bili_login

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// The byte length of the well-formed character at the front of bytes, 0 when
// none starts there (or bytes is empty). code_point, when given, receives its
// value on success.
std::size_t utf8_sequence_length(std::string_view bytes, std::uint32_t* code_point = nullptr);

bool is_valid_utf8(std::string_view bytes);

// The longest prefix of at most max_bytes that ends between two characters (a
// byte that starts no character counts as one of its own).
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// The text as a log line may carry it: well-formed characters as they are, every
// byte that starts none and every control character (C0, DEL, C1) as \xNN.
std::string escape_for_log(std::string_view bytes);

// Unicode's White_Space property.
bool is_unicode_white_space(std::uint32_t code_point);

}  // namespace velmora

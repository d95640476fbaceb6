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

// The text as one log line carries it, so that no text can start a line of its own
// or send a terminal its codes: well-formed characters as they are, except the
// control characters (C0 with NUL, DEL, C1 with NEL) and the line and paragraph
// separators, written \n, \r, \t, \v, \f or \u followed by four hex digits
// (\u0000, \u001b, \u0085, \u2028); a byte that starts no character as \xNN.
// Backslashes stay as they are: paths keep their look.
std::string escape_for_log(std::string_view bytes);

// C0 (NUL included), DEL and C1: no text a person reads carries them.
bool is_control_character(std::uint32_t code_point);

// Unicode's White_Space property.
bool is_unicode_white_space(std::uint32_t code_point);

}  // namespace velmora

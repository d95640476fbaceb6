// Small UTF-8 helpers for names and quoted answer pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::bili_download {

// The byte length of the character that starts at text[pos] (1 for a byte that
// starts no valid character).
std::size_t utf8_char_length(std::string_view text, std::size_t pos);
// The longest prefix of at most max_bytes that ends on a character boundary.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);
// Invalid bytes replaced by U+FFFD.
std::string utf8_repaired(std::string_view text);

}  // namespace velmora::bili_download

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
// Invalid bytes replaced by U+FFFD.
std::string utf8_repaired(std::string_view text);

}  // namespace velmora::bili_download

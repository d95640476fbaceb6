// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmora {

// The byte length of the well-formed character at the front of bytes, 0 when
// none starts there (or bytes is empty). code_point, when given, receives its
// value on success.
std::size_t utf8_sequence_length(std::string_view bytes, std::uint32_t* code_point = nullptr);

bool is_valid_utf8(std::string_view bytes);

}  // namespace velmora

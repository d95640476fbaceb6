// Pieces of the C++ sources that the build-time tools generate.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace velmora::tools {

// A C++ string literal holding exactly these bytes (octal escapes for anything
// that is not plain printable ASCII, so no escape can run into the next character).
std::string string_literal(std::string_view bytes);

// The body of a braced initialiser of an unsigned char array: "0x1f,0x8b,...",
// broken into lines.
std::string byte_list(std::string_view bytes);

Result<std::string> read_file(const std::filesystem::path& path);

// Writes beside the target and renames, so a failed run never leaves half a file.
Status write_file_atomically(const std::filesystem::path& target, std::string_view content);

}  // namespace velmora::tools

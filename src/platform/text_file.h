// Whole text files as the program's own files are read: every byte, and the
// bytes must be UTF-8. What is no regular file (a pipe, a device, a socket) is
// refused without waiting on it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/result.h"

namespace velmora::text_file {

// Errors: the system's text ("<message> (os error N)"), "Not a regular file", or
// "stream did not contain valid UTF-8".
Result<std::string> read(const std::filesystem::path& path);

// The first at_most bytes, whatever they are; the same errors but the last.
Result<std::string> read_bytes(const std::filesystem::path& path, std::size_t at_most);

}  // namespace velmora::text_file

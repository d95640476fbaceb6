// Whole-file reads and atomic whole-file writes with the system's error texts
// ("<message> (os error N)").
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace velmora::config {

// The system's text for an error number: "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

Result<std::string> read_file(const std::filesystem::path& path);

// Writes a temporary file in the same folder, flushes it to disk and renames it
// over path, so a crash mid-write never leaves a truncated file.
Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

}  // namespace velmora::config

// Whole text files as the program's own files are read: every byte, and the
// bytes must be UTF-8.
#pragma once

#include <filesystem>
#include <string>

#include "platform/result.h"

namespace velmora::text_file {

// Errors: the system's text ("<message> (os error N)"), or "stream did not
// contain valid UTF-8".
Result<std::string> read(const std::filesystem::path& path);

}  // namespace velmora::text_file

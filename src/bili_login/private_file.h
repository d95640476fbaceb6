// Files only the user may read, replaced whole: a reader sees the old bytes or
// the new ones, never a mixture, and a crash mid-write leaves the old file.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/result.h"

namespace velmora::bili_login {

// Creates the folder with every missing level; the folder itself is made
// readable by the user only. Errors are reported, the caller decides.
Status make_private_folder(const std::filesystem::path& folder);

// Writes bytes to a temporary file (mode 0600) beside path, flushes it to disk
// and renames it over path.
Status write_private_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace velmora::bili_login

// Files replaced whole: a reader sees the old bytes or the new ones, never a
// mixture, and a crash mid-write leaves the old file in place.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/result.h"

namespace velmora::atomic_file {

enum class Access {
  Usual,      // what the user's umask grants a new file
  OwnerOnly,  // mode 0600 from the first byte on: the file may hold secrets
};

// Writes bytes to a temporary file in path's folder, flushes it to disk and
// renames it over path; on failure the temporary file is removed and path is
// untouched. Errors are the system's text ("<message> (os error N)").
Status write(const std::filesystem::path& path, std::string_view bytes,
             Access access = Access::Usual);

// Removes the temporary files that writes of path cut off midway left beside it
// ("<name>.tmp-<digits and hyphens>", files and links only); errors are ignored.
// Only when no write of path can be under way.
void remove_leftovers(const std::filesystem::path& path);

}  // namespace velmora::atomic_file

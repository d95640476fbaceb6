/*
 * Each download works in a numbered folder under one hidden root, and finished files are looked up
 * there. One mutex guards the set of swept roots and is also held while folders are made and
 * removed. The first create or sweep for a root deletes what is there; later calls leave it alone,
 * so running downloads keep their folders.
 */
#include "video_downloader/work_folder.h"

#include <mutex>
#include <set>
#include <system_error>

namespace velmora::video_downloader {
namespace {

namespace fs = std::filesystem;

fs::path partial_root(const fs::path& downloads_dir) { return downloads_dir / ".yt-dlp-partial"; }

struct Swept {
  std::mutex mutex;
  std::set<fs::path> roots;
};

Swept& swept() {
  static Swept s;
  return s;
}

// Under swept().mutex: no work folder of this process exists in an unswept root, so
// everything in it is a leftover.
void sweep_locked(const fs::path& root) {
  // insert reports false for a root already in the set, so only the first call for a path gets to
  // remove_all.
  if (!swept().roots.insert(root).second) return;
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

}  // namespace

void sweep_partial_downloads(const fs::path& downloads_dir) {
  std::lock_guard lock(swept().mutex);
  sweep_locked(partial_root(downloads_dir));
}

Result<WorkFolder> WorkFolder::create(const fs::path& downloads_dir) {
  const fs::path root = partial_root(downloads_dir);
  std::lock_guard lock(swept().mutex);
  sweep_locked(root);
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return Error{ec.message()};
  // create_directory returns false without an error when the folder exists, so the number goes up:
  // with 1 and 2 taken, 3 is made. A real error ends the loop.
  for (unsigned n = 1;; ++n) {
    fs::path folder = root / std::to_string(n);
    if (fs::create_directory(folder, ec)) return WorkFolder(folder);
    if (ec) return Error{ec.message()};
  }
}

// The source is cleared because the destructor takes an empty path as owning nothing; otherwise
// both objects would remove the same folder.
WorkFolder::WorkFolder(WorkFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

WorkFolder::~WorkFolder() {
  if (path_.empty()) return;
  std::lock_guard lock(swept().mutex);  // no run makes its folder meanwhile
  std::error_code ignored;
  fs::remove_all(path_, ignored);
  fs::remove(path_.parent_path(), ignored);  // only when no other run's folder is left
}

std::uint64_t WorkFolder::written() const {
  std::uint64_t total = 0;
  std::error_code ec;
  for (fs::directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) {
    // Each entry has its own error code: a file that vanishes between listing and sizing is left
    // out of the total without ending the walk.
    std::error_code size_ec;
    auto size = it->is_regular_file(size_ec) ? it->file_size(size_ec) : 0;
    if (!size_ec) total += size;
  }
  return total;
}

std::optional<fs::path> WorkFolder::finished_file(const std::string& stem) const {
  std::error_code ec;
  for (fs::directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& entry = it->path();
    std::error_code kind_ec;
    if (entry.stem() == stem && !entry.extension().empty() && it->is_regular_file(kind_ec)) return entry;
  }
  return std::nullopt;
}

}  // namespace velmora::video_downloader

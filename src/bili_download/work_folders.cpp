/*
 * Keeps one process-wide table from folder path to the number of its latest claim, and lets a
 * release act only while its number is still the one stored.
 */
#include "bili_download/work_folders.h"

#include <map>
#include <mutex>
#include <system_error>

namespace velmora::bili_download {
namespace {

struct Owners {
  std::mutex mutex;  // held across the folder's creation and removal
  WorkClaim next = 1;
  std::map<std::filesystem::path, WorkClaim> by_folder;
};

Owners& owners() {
  static Owners o;
  return o;
}

}  // namespace

Result<WorkClaim> claim_work_folder(const std::filesystem::path& folder) {
  auto& o = owners();
  std::lock_guard lock(o.mutex);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return err(ec.message());
  // Taken only after the folder exists, so a failed creation leaves the earlier owner in place.
  WorkClaim claim = o.next++;
  o.by_folder[folder] = claim;
  return claim;
}

void release_work_folder(const std::filesystem::path& folder, WorkClaim claim, bool remove) {
  auto& o = owners();
  std::lock_guard lock(o.mutex);
  auto it = o.by_folder.find(folder);
  // Run A claims 1, run B then claims 2 on the same path: A's release finds 2, not 1, and returns.
  if (it == o.by_folder.end() || it->second != claim) return;
  o.by_folder.erase(it);
  if (remove) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
}

}  // namespace velmora::bili_download

/*
 * Gives each running download a file name that no other run holds and no entry of the folder has.
 * The held pairs of folder and stem sit in one process-wide set under a mutex: claim adds a pair,
 * place may swap it for another, and the destructor takes it out. The set covers runs whose file
 * is not there yet, the folder scan covers existing files, and the move that never replaces covers
 * whatever appears in between.
 */
#include "video_downloader/output_names.h"

#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/disk_names.h"
#include "video_downloader/text.h"

namespace velmora::video_downloader {
namespace {

namespace fs = std::filesystem;

struct Held {
  std::mutex mutex;
  std::set<std::pair<fs::path, std::string>> names;
};

Held& held() {
  static Held h;
  return h;
}

// The dot keeps longer names apart: "clip" is taken by "clip.mp4" but not by "clips.mp4".
bool named_under(const std::string& entry, const std::string& stem) {
  return entry == stem || (entry.size() > stem.size() && entry.compare(0, stem.size(), stem) == 0 &&
                           entry[stem.size()] == '.');
}

bool ends_with(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Runs write in a work folder of their own: the tool's partial files beside the
// finished ones were left by an earlier program, and hold no name.
bool on_disk(const fs::path& folder, const std::string& stem) {
  // A folder that cannot be read counts as having no such name; place() still does not overwrite
  // anything.
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string entry = utf8_lossy(it->path().filename().string());
    if (ends_with(entry, ".part") || ends_with(entry, ".ytdl")) continue;
    if (named_under(entry, stem)) return true;
  }
  return false;
}

// Under held().mutex: the first free stem of base, which is then held.
std::string take_free(const fs::path& folder, const std::string& base) {
  auto& h = held();
  for (int n = 1;; ++n) {
    std::string stem = n == 1 ? base : base + " (" + std::to_string(n) + ")";
    if (h.names.count({folder, stem}) || on_disk(folder, stem)) continue;
    h.names.insert({folder, stem});
    return stem;
  }
}

}  // namespace

OutputName OutputName::claim(const fs::path& folder, const std::string& safe_title) {
  std::string base = disk_names::visible_stem(safe_title, "未知视频");
  std::lock_guard lock(held().mutex);
  std::string stem = take_free(folder, base);
  return OutputName(folder, std::move(base), std::move(stem));
}

OutputName::OutputName(fs::path folder, std::string base, std::string stem)
    : folder_(std::move(folder)), base_(std::move(base)), stem_(std::move(stem)) {}

OutputName::OutputName(OutputName&& other) noexcept
    : folder_(std::move(other.folder_)), base_(std::move(other.base_)), stem_(std::move(other.stem_)) {
  // An empty stem marks an object that holds no name. A moved-from string has no defined content,
  // so without this the old object's destructor could release the name the new one holds.
  other.stem_.clear();
}

OutputName::~OutputName() {
  if (stem_.empty()) return;
  std::lock_guard lock(held().mutex);
  held().names.erase({folder_, stem_});
}

Result<fs::path> OutputName::place(const fs::path& file) {
  const std::string extension = file.extension().string();
  for (;;) {
    fs::path target = folder_ / (stem_ + extension);
    auto moved = disk_names::move_without_replacing(file, target);
    if (!moved) return Error{moved.error()};
    if (*moved) return target;
    // Giving up the old name and taking the next happen under one lock. The search starts again
    // from base_, so a taken "Title" leads to "Title (2)", and a taken "Title (2)" never to "Title
    // (2) (2)". stem() answers the new name from here on.
    std::lock_guard lock(held().mutex);
    held().names.erase({folder_, stem_});
    stem_ = take_free(folder_, base_);
  }
}

}  // namespace velmora::video_downloader

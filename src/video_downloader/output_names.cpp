#include "video_downloader/output_names.h"

#include <mutex>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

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

bool written_under(const std::string& entry, const std::string& stem) {
  return entry == stem || (entry.size() > stem.size() && entry.compare(0, stem.size(), stem) == 0 &&
                           entry[stem.size()] == '.');
}

bool on_disk(const fs::path& folder, const std::string& stem) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec))
    if (written_under(utf8_lossy(it->path().filename().string()), stem)) return true;
  return false;
}

}  // namespace

OutputName OutputName::claim(const fs::path& folder, const std::string& safe_title) {
  const std::string base = safe_title.empty() ? "未知视频" : safe_title;
  auto& h = held();
  std::lock_guard lock(h.mutex);
  for (int n = 1;; ++n) {
    std::string stem = n == 1 ? base : base + " (" + std::to_string(n) + ")";
    if (h.names.count({folder, stem}) || on_disk(folder, stem)) continue;
    h.names.insert({folder, stem});
    return OutputName(folder, std::move(stem));
  }
}

OutputName::OutputName(fs::path folder, std::string stem) : folder_(std::move(folder)), stem_(std::move(stem)) {}

OutputName::OutputName(OutputName&& other) noexcept
    : folder_(std::move(other.folder_)), stem_(std::move(other.stem_)) {
  other.stem_.clear();
}

OutputName::~OutputName() {
  if (stem_.empty()) return;
  auto& h = held();
  std::lock_guard lock(h.mutex);
  h.names.erase({folder_, stem_});
}

void OutputName::remove_written() const {
  std::error_code ec;
  fs::directory_iterator it(folder_, ec), end;
  std::vector<fs::path> written;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = utf8_lossy(it->path().filename().string());
    if (name != stem_ && written_under(name, stem_)) written.push_back(it->path());
  }
  for (const auto& path : written) {
    std::error_code ignored;
    fs::remove(path, ignored);
  }
}

}  // namespace velmora::video_downloader

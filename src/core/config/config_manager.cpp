#include "core/config/config_manager.h"

#include <algorithm>
#include <ctime>
#include <string>
#include <system_error>
#include <vector>

#include "core/config/config_json.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/known_folder.h"
#include "platform/log.h"
#include "platform/text_file.h"

namespace velmora::config {
namespace {

namespace fs = std::filesystem;

// Copies of files the program could not read, kept beside config.json before a save
// replaced them: the newest few, named by the time they were kept.
constexpr std::string_view kKeptPrefix = "config.json.unreadable-";
constexpr std::size_t kKeptCopies = 5;

bool readable(const fs::path& path) {
  auto bytes = text_file::read(path);
  return bytes && from_json_text(*bytes);
}

// "config.json.unreadable-20261216-211500-123", with "-2", "-3"… when taken already.
fs::path kept_name(const fs::path& config_path) {
  using namespace std::chrono;
  auto now = clock::now();
  std::time_t seconds = system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::string base = std::string(kKeptPrefix) + stamp + "-" + std::to_string(1000 + millis).substr(1);
  fs::path name = config_path.parent_path() / base;
  std::error_code ec;
  for (int n = 2; fs::exists(name, ec); ++n) name = config_path.parent_path() / (base + "-" + std::to_string(n));
  return name;
}

void prune_kept_copies(const fs::path& folder) {
  std::vector<fs::path> kept;
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->path().filename().string().starts_with(kKeptPrefix)) kept.push_back(it->path());
  }
  if (kept.size() <= kKeptCopies) return;
  std::sort(kept.begin(), kept.end());
  for (std::size_t i = 0; i + kKeptCopies < kept.size(); ++i) fs::remove(kept[i], ec);
}

// A hand edit gone wrong must not cost the user the whole file: before the defaults
// (and one change) replace a file that could not be read, it is kept beside it.
void keep_if_unreadable(const fs::path& config_path) {
  std::error_code ec;
  if (!fs::is_regular_file(config_path, ec) || readable(config_path)) return;
  fs::path kept = kept_name(config_path);
  fs::create_hard_link(config_path, kept, ec);
  if (ec) fs::copy_file(config_path, kept, ec);
  if (ec) {
    log::line("无法读取的配置文件未能保留: " + ec.message());
    return;
  }
  log::line("无法读取的配置文件已保留为: " + kept.string());
  prune_kept_copies(config_path.parent_path());
}

}  // namespace

ConfigManager::ConfigManager()
    : config_dir_(known_folder::config_dir()), config_path_(config_dir_ / "config.json") {
  std::error_code ignored;
  std::filesystem::create_directories(config_dir_, ignored);
}

Result<AppConfig> ConfigManager::load() const {
  std::error_code ec;
  auto status = std::filesystem::status(config_path_, ec);
  if (ec || !std::filesystem::exists(status)) return AppConfig::defaults();

  auto bytes = text_file::read(config_path_);
  if (!bytes) return err(bytes.error());

  auto config = from_json_text(*bytes);
  if (!config) {
    log::error_line("配置文件解析失败，使用默认配置: " + config.error());
    return AppConfig::defaults();
  }
  return std::move(config).value();
}

Status ConfigManager::save(const AppConfig& config) const {
  keep_if_unreadable(config_path_);
  return atomic_file::write(config_path_, to_json_pretty(config));
}

}  // namespace velmora::config

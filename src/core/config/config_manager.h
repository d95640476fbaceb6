// Where config.json lives, and its load and save. Keeps no copy of the settings:
// every load reads the file afresh. Takes no lock; callers hold AppState's.
#pragma once

#include <filesystem>

#include "core/config/app_config.h"
#include "platform/result.h"

namespace velmora::config {

class ConfigManager {
 public:
  // "<roaming data>/VelmoraDesktop", created with its parents (a failure is
  // ignored here and shows at the next save).
  ConfigManager();

  const std::filesystem::path& config_dir() const { return config_dir_; }
  const std::filesystem::path& config_path() const { return config_path_; }

  // Missing file (or attributes unreadable): the defaults, nothing written.
  // Unreadable file: the system's text ("<message> (os error N)"), or
  // "stream did not contain valid UTF-8". Unparsable: one standard-error line
  // "配置文件解析失败，使用默认配置: <reason>" and the defaults.
  Result<AppConfig> load() const;

  // Writes the pretty form atomically (a temporary file in the same folder,
  // flushed, then renamed over config.json). Does not create the folder.
  Status save(const AppConfig& config) const;

 private:
  std::filesystem::path config_dir_;
  std::filesystem::path config_path_;
};

}  // namespace velmora::config

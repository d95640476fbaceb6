/*
 * Locates config.json and moves settings between it and AppConfig through the JSON reader and
 * writer. A missing or unparsable file gives the defaults as a success, while a failed read comes
 * back as an error, so callers can tell an unreadable file apart.
 */
#include "core/config/config_manager.h"

#include <system_error>

#include "core/config/config_json.h"
#include "platform/atomic_file.h"
#include "platform/known_folder.h"
#include "platform/log.h"
#include "platform/text_file.h"

namespace velmora::config {

// config_dir_ is declared before config_path_, so it is ready when the path is built from it.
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
  return atomic_file::write(config_path_, to_json_pretty(config));
}

}  // namespace velmora::config

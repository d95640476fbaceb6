/*
 * Deletes the worker folders of a profile on disk; the second function builds the profile's path,
 * calls the first and logs a removal or a failure, staying silent when nothing was there.
 */
#include "framework/qt/service_workers.h"

#include <QStandardPaths>
#include <system_error>

#include "platform/log.h"

namespace velmora::fw::qt {

Result<bool> remove_service_workers(const std::filesystem::path& folder) {
  std::error_code error;
  auto workers = folder / "Service Worker";
  // Looks at the link itself, not its target, so a link to a folder gives false, as does a missing
  // folder.
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(workers, error))) return false;
  bool removed = false;
  // The registrations (a database) and the workers' scripts; "CacheStorage" beside them holds
  // what pages keep through the Cache API.
  for (const char* part : {"Database", "ScriptCache"}) {
    auto path = workers / part;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) continue;
    std::filesystem::remove_all(path, error);
    // remove_all clears the error when it succeeds, so only its own failure counts here; a failure
    // on "Database" leaves "ScriptCache" untried.
    if (error) return err(path.string() + ": " + error.message());
    removed = true;
  }
  return removed;
}

void forget_service_workers(const QString& storage_name) {
  QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  auto removed = remove_service_workers(std::filesystem::path(data.toStdString()) / "QtWebEngine" /
                                        storage_name.toStdString());
  if (!removed) {
    log::error_line("service workers of an earlier run not removed from the profile: " + removed.error());
  } else if (*removed) {
    log::line("service workers of an earlier run removed from the profile");
  }
}

}  // namespace velmora::fw::qt

/*
 * Couples each save of the settings with its event. Both public functions take the AppState lock
 * and then end in save_and_emit while the guard is still alive, so events go out in the order of
 * the saves.
 */
#include "core/config/config_update.h"

#include "core/config/config_json.h"

namespace velmora::config {
namespace {

Status save_and_emit(fw::App& app, const ConfigManager& manager, const AppConfig& config) {
  if (auto saved = manager.save(config); !saved) return saved;
  app.emit(kConfigChangedEvent, to_json(config));
  return {};
}

}  // namespace

Status change_config_and_notify(fw::App& app, AppState& state,
                                const std::function<void(AppConfig&)>& change,
                                const AppConfig* unreadable) {
  auto locked = state.config_manager.lock();
  if (!locked) return err(locked.error());
  auto& manager = **locked;
  auto loaded = manager.load();
  // A missing or unparsable file already loads as the defaults, so unreadable comes into play when
  // reading the file itself failed.
  AppConfig config = loaded        ? std::move(loaded).value()
                     : unreadable ? *unreadable
                                  : AppConfig::defaults();
  change(config);
  return save_and_emit(app, manager, config);
}

Status save_config_and_notify(fw::App& app, AppState& state, const AppConfig& config) {
  auto locked = state.config_manager.lock();
  if (!locked) return err(locked.error());
  return save_and_emit(app, **locked, config);
}

}  // namespace velmora::config

// Load-change-save of config.json under the AppState lock, followed by the
// "config-changed" event to every window. For every writer of the file that
// announces its change: save_config, the video-site sync and setting a
// downloaded video as the wallpaper.
#pragma once

#include <functional>

#include "framework/framework.h"
#include "core/config/app_config.h"
#include "core/config/app_state.h"
#include "platform/result.h"

namespace velmora::config {

inline constexpr const char* kConfigChangedEvent = "config-changed";

// Takes the lock, loads the stored record (when it cannot be read: `unreadable`,
// else the defaults), lets change edit it, saves it and emits "config-changed" with
// the saved record while still holding the lock. Errors: the poisoned-lock text, or
// the save's text (then no event is sent).
Status change_config_and_notify(fw::App& app, AppState& state,
                                const std::function<void(AppConfig&)>& change,
                                const AppConfig* unreadable = nullptr);

// Takes the lock, saves a whole fresh record without loading the stored one,
// and emits "config-changed" with it. Errors as above.
Status save_config_and_notify(fw::App& app, AppState& state, const AppConfig& config);

}  // namespace velmora::config

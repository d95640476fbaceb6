// The managed application state the framework's state store holds for the run.
#pragma once

#include "framework/framework.h"
#include "core/config/config_manager.h"
#include "core/config/poison_mutex.h"

namespace velmora::config {

struct AppState {
  // The only lock around config.json: writers hold it for a whole
  // load-change-save (and, where they send "config-changed", until it is sent).
  PoisonMutex<ConfigManager> config_manager;
};

// The AppState that main registered with the framework's state store before the
// loop started; it is always there for commands and handlers.
AppState& app_state(fw::App& app);

}  // namespace velmora::config

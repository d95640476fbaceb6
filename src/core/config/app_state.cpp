/*
 * Fetches the shared AppState from the framework's store and throws std::logic_error when none is
 * registered.
 */
#include "core/config/app_state.h"

#include <stdexcept>

namespace velmora::config {

AppState& app_state(fw::App& app) {
  auto state = app.state().get<AppState>();
  if (!state) throw std::logic_error("AppState is not managed");
  return *state;
}

}  // namespace velmora::config

#include "platform/win32/framework_windows.h"

#ifndef _WIN32
#include "platform/win32/simulated_desktop.h"
#endif

namespace velmora::win32 {

#ifndef _WIN32
fw::NativeWindowHooks simulated_window_hooks() {
  fw::NativeWindowHooks hooks;
  hooks.created = [](const std::string& label) {
    return handle_value(sim::create_app_window(label));
  };
  hooks.visibility_changed = [](std::intptr_t handle, bool visible) {
    sim::set_app_window_visible(from_handle_value(handle), visible);
  };
  hooks.destroyed = [](std::intptr_t handle) { sim::destroy_window(from_handle_value(handle)); };
  return hooks;
}
#endif

}  // namespace velmora::win32

#include "platform/win32/framework_windows.h"

#ifndef _WIN32
#include "platform/win32/simulated_desktop.h"
#endif

namespace velmora::win32 {

#ifndef _WIN32
namespace {

// What the desktop did to the window, for the framework to carry over to the real one.
// Place and size go together: the desktop's first rectangle for a window is its own
// guess, not where the real window is, so a change of either sets both.
void follow(HWND hwnd, const sim::AppWindowState& before, const sim::AppWindowState& now) {
  fw::NativeWindowChange change;
  change.handle = handle_value(hwnd);
  if (now.x != before.x || now.y != before.y || now.width != before.width ||
      now.height != before.height) {
    change.position = fw::Position{now.x, now.y};
    change.size = fw::Size{double(now.width), double(now.height)};
  }
  if (now.visible != before.visible) change.visible = now.visible;
  if (now.beneath_icons != before.beneath_icons) change.beneath = now.beneath_icons;
  fw::report_native_window_change(change);
}

}  // namespace

fw::NativeWindowHooks simulated_window_hooks() {
  fw::NativeWindowHooks hooks;
  hooks.created = [](const std::string& label) {
    return handle_value(sim::create_app_window(label, follow));
  };
  hooks.visibility_changed = [](std::intptr_t handle, bool visible) {
    sim::set_app_window_visible(from_handle_value(handle), visible);
  };
  hooks.destroyed = [](std::intptr_t handle) { sim::destroy_window(from_handle_value(handle)); };
  hooks.screen_changed = [](int width, int height) { sim::set_screen_size(width, height); };
  return hooks;
}
#endif

}  // namespace velmora::win32

#include "framework/desktop_windows.h"

#ifndef _WIN32
#include "platform/win32/simulated_desktop.h"
#endif

namespace velmora::fw {

#ifndef _WIN32
namespace {

// What the desktop did to the window, for the framework to carry over to the real one.
// Place and size go together: the desktop's first rectangle for a window is its own
// guess, not where the real window is, so a change of either sets both.
void follow(win32::HWND hwnd, const win32::sim::AppWindowState& before,
            const win32::sim::AppWindowState& now) {
  NativeWindowChange change;
  change.handle = win32::handle_value(hwnd);
  if (now.x != before.x || now.y != before.y || now.width != before.width ||
      now.height != before.height) {
    change.position = Position{now.x, now.y};
    change.size = Size{double(now.width), double(now.height)};
  }
  if (now.visible != before.visible) change.visible = now.visible;
  if (now.beneath_icons != before.beneath_icons) change.beneath = now.beneath_icons;
  if (now.transparent_for_input != before.transparent_for_input)
    change.transparent_for_input = now.transparent_for_input;
  report_native_window_change(change);
}

}  // namespace

NativeWindowHooks simulated_window_hooks() {
  NativeWindowHooks hooks;
  hooks.created = [](const std::string& label) {
    return win32::handle_value(win32::sim::create_app_window(label, follow));
  };
  hooks.visibility_changed = [](std::intptr_t handle, bool visible) {
    win32::sim::set_app_window_visible(win32::from_handle_value(handle), visible);
  };
  hooks.destroyed = [](std::intptr_t handle) {
    win32::sim::destroy_window(win32::from_handle_value(handle));
  };
  hooks.screen_changed = [](int width, int height) { win32::sim::set_screen_size(width, height); };
  return hooks;
}
#endif

void register_desktop_windows() {
#ifndef _WIN32
  set_native_window_hooks(simulated_window_hooks());
#endif
}

}  // namespace velmora::fw

#include "main/window_events.h"

#include "main/window_commands.h"
#include "wallpaper/guards.h"

namespace velmora::core {

void on_window_event(fw::App&, fw::Window& window, fw::WindowEvent& event) {
  // A rebuild of the wallpaper window waits for the old one to be gone; the
  // monitor rebuilds one whose page went.
  wallpaper::notify_window_event(window.label(), event.kind);
  if (event.kind != fw::WindowEventKind::CloseRequested || window.label() != kControlLabel) return;
  event.prevent_close = true;
  (void)window.hide();
}

void on_second_instance(fw::App& app, const fw::SecondInstance&) {
  auto window = app.get_window(kControlLabel);
  if (!window) return;
  // Each step runs even when the one before it failed.
  (void)window->unminimize();
  (void)window->show();
  (void)window->set_focus();
}

}  // namespace velmora::core

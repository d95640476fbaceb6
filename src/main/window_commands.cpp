#include "main/window_commands.h"

#include <system_error>
#include <thread>

#include "main/fatal.h"
#include "wallpaper/wallpaper_host.h"

namespace velmora::core {

Status open_control_window(fw::App& app) {
  auto window = app.get_window(kControlLabel);
  if (!window) return {};
  // Restoring a window that is not minimized leaves it as it is, so the restore
  // needs no question first.
  if (auto done = window->unminimize(); !done) return done;
  if (auto done = window->show(); !done) return done;
  if (auto done = window->set_always_on_top(true); !done) return done;
  if (auto done = window->set_always_on_top(false); !done) return done;
  return window->set_focus();
}

Status close_control_window(fw::App& app) {
  auto window = app.get_window(kControlLabel);
  return window ? window->hide() : Status{};
}

Status show_wallpaper_window(fw::App& app) {
  auto window = app.get_window(wallpaper::kWallpaperLabel);
  if (!window) return {};
  if (auto shown = window->show(); !shown) return shown;
  try {
    std::thread([window] { wallpaper::show_attach_thread(window); }).detach();
  } catch (const std::system_error&) {
    fatal("failed to spawn thread");
  }
  return {};
}

Status hide_wallpaper_window(fw::App& app) {
  auto window = app.get_window(wallpaper::kWallpaperLabel);
  return window ? window->hide() : Status{};
}

void add_window_commands(ipc::CommandTable& table) {
  using ipc::Mode;
  // The window operations have no error text of their own: a failing one on an
  // existing window rejects the call with the framework's text.
  auto row = [&](const char* name, Status (*op)(fw::App&)) {
    table.add(name, Mode::Sync, [op](const ipc::Args&, ipc::Call& call) {
      auto done = op(call.app);
      return done ? ipc::Reply::null() : ipc::Reply::error(done.error());
    });
  };
  row("open_control_window", open_control_window);
  row("close_control_window", close_control_window);
  row("show_wallpaper_window", show_wallpaper_window);
  row("hide_wallpaper_window", hide_wallpaper_window);
}

}  // namespace velmora::core

// The threads that attach the wallpaper window and keep it attached, the monitor's
// stop signal, and rebuilding the window on request.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "framework/framework.h"
#include "platform/result.h"

namespace velmora::wallpaper {

// Thread bodies; the caller starts each on a plain thread of its own and never
// joins it. app must outlive the threads (it lives as long as the program).
// From then on the window follows the screen (screen_follow.h); 500 ms, attach,
// "壁纸窗口设置完成", then start_wallpaper_monitor.
void setup_attach_thread(fw::App& app, std::shared_ptr<fw::Window> window);
// 100 ms after the window was shown again, attach.
void show_attach_thread(std::shared_ptr<fw::Window> window);
// 500 ms after a rebuild, attach.
void reset_attach_thread(std::shared_ptr<fw::Window> window);

// Starts the monitor: every 3 s, unless a reset is rebuilding at that moment, it
// looks up the `wallpaper` window and, when the window is not visible, shows it and
// attaches it again; when the window is gone (closed, destroyed under the
// framework) or its page's process ended, it logs one line and rebuilds it as a
// reset does, in the interactive mode last switched to.
void start_wallpaper_monitor(fw::App& app);
void wallpaper_monitor_thread(fw::App& app, std::shared_ptr<std::atomic<bool>> stop);
// Tells the most recently started monitor to end when it next wakes; no wait.
void stop_wallpaper_monitor();
// Monitor threads that have not ended yet (tests wait for 0 before dropping app).
int running_monitors();

// The framework's window events: the core's window-event handler forwards every
// one here, so a rebuild knows when the old window is gone and the monitor when
// the wallpaper's page went.
void notify_window_event(const std::string& label, fw::WindowEventKind kind);

// Closes the `wallpaper` window, waits (bounded) until it is destroyed, builds and
// shows a new one and attaches it on a thread of its own. Error:
// "创建壁纸窗口失败: …". Runs on a runtime worker, never on the event loop.
Status reset_wallpaper_window(fw::App& app);

}  // namespace velmora::wallpaper

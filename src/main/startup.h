// The program's spine: what main hands the framework (plugins, managed state,
// handlers), the one-time setup when the loop is ready, and the logged exit
// sequence that hands the desktop back.
#pragma once

#include <memory>

#include "framework/app_spec.h"
#include "framework/framework.h"
#include "core/ipc/command_table.h"
#include "platform/result.h"

namespace velmora::core {

// The control window: "control/index.html", "Velmora 设置", 1200 x 800 (at least
// 800 x 600), centred, hidden when built.
fw::WindowConfig control_window_config();

// Registers, in this order, the single-instance guard, the dialog and file
// plugins and autostart with "--autostart"; manages a fresh AppState; installs
// setup_app, the table as the invoke handler, the window-event and run-event
// handlers.
// The settings handed to the pages: the hosts and keys of the services they call.
Json page_settings();

void configure_app(fw::AppSpec& spec, std::shared_ptr<const ipc::CommandTable> table);

// Once, on the loop thread, when the loop is ready: the login state, the
// configuration (defaults when unreadable), the tray, the shown wallpaper window
// and its attach thread, the control window (shown only for "show_control").
Status setup_app(fw::App& app);

// On the exit request: the downloads of both managers stopped and waited for, then
// seven lines and five steps (monitor stopped, wallpaper window cleaned up, the
// desktop restored twice), 1,100 ms of waits in all.
void on_run_event(fw::App& app, fw::RunEvent& event);

}  // namespace velmora::core

// The navigation and new-window handlers of a browser window: every navigation
// goes ahead and is followed, a second later, by the fullscreen-blocking script;
// a page's request for a new window opens the address in the same window, when it
// is a web address.
#pragma once

#include <functional>
#include <string>

#include "framework/framework.h"
#include "video_browser/window_kind.h"

namespace velmora::video_browser {

std::function<fw::Navigation(const std::string& url)> navigation_handler(fw::App& app, const WindowKind& kind);
std::function<void(const std::string& url)> new_window_handler(fw::App& app, const WindowKind& kind);

// Sleeps a second, then evaluates the script in whatever document the window
// shows; an evaluation the window refuses (it has gone) is dropped.
void reinject_script_thread(std::shared_ptr<fw::Window> window, std::string script);

}  // namespace velmora::video_browser

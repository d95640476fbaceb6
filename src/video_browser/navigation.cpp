#include "video_browser/navigation.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/url.h"
#include "video_browser/fullscreen_block.h"

namespace velmora::video_browser {

void reinject_script_thread(std::shared_ptr<fw::Window> window, std::string script) {
  clock::sleep_for(std::chrono::seconds(1));
  (void)window->eval(script);
}

std::function<fw::Navigation(const std::string&)> navigation_handler(fw::App& app, const WindowKind& kind) {
  return [&app, label = kind.label, tag = kind.tag](const std::string& url) {
    log::line(tag + " on_navigation: " + url::for_log(url));
    auto window = app.get_window(label);
    if (!window) return fw::Navigation::Allow;
    try {
      std::thread(reinject_script_thread, std::move(window), std::string(kFullscreenBlockScript)).detach();
    } catch (const std::system_error&) {
      // Without a thread the page keeps its full screen; the navigation still goes ahead.
    }
    return fw::Navigation::Allow;
  };
}

std::function<void(const std::string&)> new_window_handler(fw::App& app, const WindowKind& kind) {
  return [&app, label = kind.label, tag = kind.tag, announce = kind.announces_navigation](const std::string& url) {
    log::line(tag + " on_new_window: " + url::for_log(url));
    auto window = app.get_window(label);
    if (!window) return;
    // A remote page must never put anything but a web page into the window: not one
    // of our own pages with its command access, nor a script, a blob or a file.
    auto target = url::parse(url);
    if (!target || !target->is_web()) return;
    if (announce) log::line(tag + " 在当前窗口导航到: " + url::for_log(url));
    (void)window->navigate(target->text());
  };
}

}  // namespace velmora::video_browser

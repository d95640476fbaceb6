/*
 * Opens, closes and queries the in-app browser windows. Both openings pick a window kind, work out
 * a web address and hand the two to one shared routine, which clears away the old window of the
 * label, builds the new one with its menu and navigation handlers, then shows and focuses it.
 * Closing and querying instead look up whichever window the sync page works with. The kind decides
 * the label, the title, the menu and how much is logged.
 */
#include "video_browser/browser_windows.h"

#include <chrono>

#include "platform/clock.h"
#include "platform/endpoints.h"
#include "platform/log.h"
#include "platform/url.h"
#include "video_browser/detection.h"
#include "video_browser/navigation.h"
#include "video_browser/window_kind.h"

namespace velmora::video_browser {
namespace {

using namespace std::chrono_literals;

bool is_bilibili(const WindowKind& kind) { return kind.label == kBilibiliBrowserLabel; }

// The address a browser window may be built on: a web address, fully encoded.
Result<std::string> web_address(const std::string& text) {
  auto parsed = url::parse(text);
  if (!parsed) return err("URL解析失败: " + parsed.error());
  if (!parsed->is_web()) return err("URL解析失败: not an http or https address");
  return parsed->text();
}

// The root of the site's own host.
Result<std::string> bilibili_home() {
  auto parsed = url::parse(endpoints::get("bili_www"));
  if (!parsed) return err("URL解析失败: " + parsed.error());
  parsed->path.assign(1, '/');
  parsed->query.reset();
  parsed->fragment.reset();
  return web_address(parsed->text());
}

// The old window of the label gets a close request and 300 ms to go.
void close_old_window(fw::App& app, const WindowKind& kind) {
  auto old = app.get_window(kind.label);
  if (!old) {
    if (is_bilibili(kind)) log::line(kind.tag + " 没有发现旧窗口");
    return;
  }
  log::line(kind.tag + " 发现旧窗口，准备关闭...");
  Status closed = old->close();
  if (is_bilibili(kind)) log::line(closed ? kind.tag + " 旧窗口关闭成功" : kind.tag + " 旧窗口关闭失败: " + closed.error());
  // The pause blocks the calling thread and is made even when the close request failed; without an
  // old window the method has already returned.
  clock::sleep_for(300ms);
}

Status open_window(fw::App& app, const WindowKind& kind, const Result<std::string>& address) {
  close_old_window(app, kind);
  if (is_bilibili(kind)) log::line(kind.tag + " 开始创建新窗口...");
  // A bad address is reported only now, after the old window was asked to close, so a failed
  // opening can still end the previous window.
  if (!address) return err(address.error());

  fw::WindowConfig config;
  config.label = kind.label;
  config.url = *address;
  config.title = kind.title;
  config.inner_size = fw::Size{1200, 800};
  config.center = true;
  config.visible = true;
  config.menu = window_menu(kind);
  config.on_navigation = navigation_handler(app, kind);
  config.on_new_window = new_window_handler(app, kind);
  // The listener is copied out so that the lambda holds no reference to kind. The window argument
  // is dropped, since the listeners work from the app and the item id alone.
  auto on_menu_event = kind.on_menu_event;
  config.on_menu_event = [on_menu_event](fw::App& a, fw::Window&, const std::string& id) { on_menu_event(a, id); };
  auto built = app.build_window(std::move(config));
  if (!built) {
    log::line(kind.tag + " 窗口创建失败: " + built.error());
    return err("创建窗口失败: " + built.error());
  }
  log::line(kind.tag + " 窗口创建成功!");
  // From here on the opening counts as a success: a failure to show, to focus or to add the
  // listener is ignored.
  auto window = *built;
  if (is_bilibili(kind)) log::line(kind.tag + " 设置窗口显示...");
  (void)window->show();
  (void)window->set_focus();
  if (is_bilibili(kind)) log::line(kind.tag + " 窗口已显示并聚焦");
  (void)window->add_event_listener([tag = kind.tag](const fw::WindowEvent& event) {
    if (event.kind == fw::WindowEventKind::Destroyed) log::line(tag + " 窗口已关闭(Destroyed)");
  });
  log::line(kind.tag + " ========== 窗口创建完成 ==========");
  return {};
}

}  // namespace

Status open_bilibili_browser(fw::App& app) {
  const auto& kind = bilibili_browser_kind();
  log::line(kind.tag + " ========== 开始打开哔哩哔哩窗口 ==========");
  log::line(kind.tag + " 检查是否存在旧窗口...");
  return open_window(app, kind, bilibili_home());
}

Status open_video_browser(fw::App& app, const std::string& url) {
  const auto& kind = video_browser_kind();
  log::line(kind.tag + " ========== 开始打开视频平台窗口 ==========");
  log::line(kind.tag + " 目标URL: " + url::for_log(url));
  return open_window(app, kind, web_address(url));
}

// The lookup falls back to the video-browser window, so that one is closed when no
// bilibili-browser exists.
Status close_bilibili_browser(fw::App& app) {
  log::line("关闭哔哩哔哩浏览器窗口...");
  auto window = page_browser_window(app);
  if (!window) return {};
  if (auto closed = window->close(); !closed) return err("关闭失败: " + closed.error());
  return {};
}

Result<bool> check_bilibili_window_status(fw::App& app) {
  auto window = page_browser_window(app);
  // A missing window is the answer false; an error means that the window exists but its visibility
  // could not be read.
  if (!window) return false;
  auto visible = window->is_visible();
  if (!visible) return err("检测窗口状态失败: " + visible.error());
  return *visible;
}

}  // namespace velmora::video_browser

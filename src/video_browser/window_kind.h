// The two in-app browser windows differ only in these values.
#pragma once

#include <string>
#include <vector>

#include "framework/framework.h"

namespace velmora::video_browser {

inline constexpr const char* kBilibiliBrowserLabel = "bilibili-browser";
inline constexpr const char* kVideoBrowserLabel = "video-browser";

struct WindowKind {
  std::string label;
  std::string title;
  std::string tag;  // of every log line
  // The menu bar: these text items, a separator and the close item "关闭".
  std::vector<fw::MenuItem> sync_items;
  // Whether the new-window handler announces the navigation it makes.
  bool announces_navigation;
  // The window's own menu listener.
  void (*on_menu_event)(fw::App& app, const std::string& item_id);
};

const WindowKind& bilibili_browser_kind();
const WindowKind& video_browser_kind();

fw::Menu window_menu(const WindowKind& kind);

}  // namespace velmora::video_browser

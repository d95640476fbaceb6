/*
 * Describes the two browser windows as constant values and builds a menu from either. Each
 * description is made on the first call and then shared by reference for the rest of the program.
 */
#include "video_browser/window_kind.h"

#include "video_browser/menu_sync.h"

namespace velmora::video_browser {

const WindowKind& bilibili_browser_kind() {
  // The values are positional and must follow the member order of WindowKind.
  static const WindowKind kind{kBilibiliBrowserLabel,
                               "哔哩哔哩 - 选择视频",
                               "[BILIBILI]",
                               {{kSyncToWallpaper, "📺 同步当前视频到壁纸"}},
                               true,
                               on_bilibili_browser_menu_event};
  return kind;
}

const WindowKind& video_browser_kind() {
  static const WindowKind kind{kVideoBrowserLabel,
                               "视频平台 - 选择视频",
                               "[VIDEO_BROWSER]",
                               {{kSyncEmbed, "📺 使用嵌入式播放器"}, {kSyncWebpage, "🌐 使用直接网页"}},
                               false,
                               on_video_browser_menu_event};
  return kind;
}

fw::Menu window_menu(const WindowKind& kind) {
  // The menu gets its own copy of the items, so the appends below leave the shared kind unchanged.
  fw::Menu menu{kind.sync_items};
  fw::MenuItem separator;
  separator.separator = true;
  fw::MenuItem close{"close", "关闭"};
  close.close_window = true;
  menu.items.push_back(separator);
  menu.items.push_back(close);
  return menu;
}

}  // namespace velmora::video_browser

#include "main/tray.h"

#include "main/window_commands.h"
#include "main/windows_build.h"
#include "platform/log.h"

namespace velmora::core {

fw::Menu tray_menu(std::uint32_t windows_build) {
  fw::Menu menu;
  menu.items.push_back({"open_control", "打开设置"});
  if (is_24h2_or_later(windows_build)) {
    menu.items.push_back({"show_wallpaper", "显示壁纸"});
    menu.items.push_back({"hide_wallpaper", "隐藏壁纸"});
  }
  fw::MenuItem separator;
  separator.separator = true;
  menu.items.push_back(separator);
  menu.items.push_back({"quit", "退出"});
  return menu;
}

Status create_tray(fw::App& app, std::uint32_t windows_build) {
  fw::TrayConfig tray;
  tray.menu = tray_menu(windows_build);
  tray.menu_on_left_click = false;
  tray.on_menu_event = on_tray_menu_event;
  tray.on_icon_event = on_tray_icon_event;
  return app.create_tray(std::move(tray));
}

// The tray handlers have nowhere to report a failed window step: the window
// commands' own outcomes are dropped here.
void on_tray_menu_event(fw::App& app, const std::string& item_id) {
  if (item_id == "quit") {
    app.exit(0);
  } else if (item_id == "show_wallpaper") {
    (void)show_wallpaper_window(app);
  } else if (item_id == "hide_wallpaper") {
    (void)hide_wallpaper_window(app);
  } else if (item_id == "open_control") {
    (void)open_control_window(app);
  } else {
    log::line("未知的菜单项: " + item_id);
  }
}

void on_tray_icon_event(fw::App& app, const fw::TrayIconEvent& event) {
  // Only the left button's release: the right button opens the menu by itself,
  // and a double click has already delivered its clicks.
  if (event.kind == fw::TrayIconEventKind::Click && event.button == fw::MouseButton::Left &&
      event.button_up)
    (void)open_control_window(app);
}

}  // namespace velmora::core

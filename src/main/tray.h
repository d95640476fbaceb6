// The tray icon with its menu and its handlers: the user's way back into a
// program that has no taskbar button at rest.
#pragma once

#include <cstdint>
#include <string>

#include "framework/framework.h"
#include "platform/result.h"

namespace velmora::core {

// "打开设置", ("显示壁纸", "隐藏壁纸" on 24H2 and later,) a separator, "退出".
fw::Menu tray_menu(std::uint32_t windows_build);

// The tray icon with the menu for that build; the menu opens on the right
// button only. Fails when the framework cannot create it.
Status create_tray(fw::App& app, std::uint32_t windows_build);

void on_tray_menu_event(fw::App& app, const std::string& item_id);
void on_tray_icon_event(fw::App& app, const fw::TrayIconEvent& event);

}  // namespace velmora::core

#include "main/startup.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "bili_download/task_table.h"
#include "bili_login/login_state.h"
#include "core/config/app_state.h"
#include "core/config/config_manager.h"
#include "main/fatal.h"
#include "main/tray.h"
#include "main/window_commands.h"
#include "main/window_events.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/endpoints.h"
#include "platform/log.h"
#include "platform/stored_file.h"
#include "video_downloader/task_commands.h"
#include "wallpaper/wallpaper_host.h"

namespace velmora::core {
namespace {

using namespace std::chrono_literals;

std::string exit_code_text(const std::optional<int>& code) {
  return code ? "Some(" + std::to_string(*code) + ")" : "None";
}

}  // namespace

fw::WindowConfig control_window_config() {
  fw::WindowConfig config;
  config.label = kControlLabel;
  config.url = "control/index.html";
  config.title = "Velmora 设置";
  config.inner_size = fw::Size{1200, 800};
  config.min_inner_size = fw::Size{800, 600};
  config.center = true;
  config.visible = false;
  // The settings are the user's way back in: a dead page must not leave the
  // window grey until the program is restarted.
  config.reload_on_page_gone = true;
  return config;
}

Json page_settings() {
  Json settings = Json::object();
  for (const char* key : {"account_service", "weather_service", "weather_key", "bili_www", "bili_player",
                          "captcha_static", "youtube_www", "iqiyi_www", "tencent_video", "mgtv_www"}) {
    settings[key] = endpoints::get(key);
  }
  return settings;
}

void configure_app(fw::AppSpec& spec, std::shared_ptr<const ipc::CommandTable> table) {
  spec.single_instance = on_second_instance;
  spec.dialog_plugin = true;
  spec.fs_plugin = true;
  spec.autostart_args = std::vector<std::string>{"--autostart"};
  spec.state.manage(std::make_shared<config::AppState>());
  spec.page_settings = page_settings();
  spec.setup = setup_app;
  spec.invoke_handler = [table](fw::App& app, fw::InvokePtr invoke) {
    return table->dispatch(app, invoke);
  };
  spec.on_window_event = on_window_event;
  spec.on_run_event = on_run_event;
}

Status setup_app(fw::App& app) {
  // Saves cut off in an earlier run leave their temporary files; the guard has
  // made this copy the only writer, and it writes nothing before this.
  const auto config_path = config::ConfigManager().config_path();
  atomic_file::remove_leftovers(config_path);
  atomic_file::remove_leftovers(bili_login::login_state_path());
  // A pipe or a device where config.json belongs would hold up every read of it; it
  // goes aside with a line, as the login state's does inside its load.
  stored_file::set_aside_if_not_a_file(config_path, "[配置] 配置文件");
  bili_login::load_login_state();

  // A short-lived manager of its own, without the AppState lock: no window
  // exists yet that could send a command. An unreadable file means defaults.
  config::ConfigManager manager;
  auto loaded = manager.load();
  bool show_control =
      (loaded ? loaded->startup_behavior : config::default_startup_behavior()) == "show_control";

  auto version = wallpaper::query_windows_version();
  if (auto tray = create_tray(app, version.build); !tray) return tray;

  auto wallpaper_window = app.build_window(wallpaper::wallpaper_window_config());
  if (!wallpaper_window) return err(wallpaper_window.error());
  if (auto shown = (*wallpaper_window)->show(); !shown) return shown;
  log::line("壁纸窗口已显示");

  try {
    std::thread([&app, window = *wallpaper_window] { wallpaper::setup_attach_thread(app, window); })
        .detach();
  } catch (const std::system_error&) {
    fatal("failed to spawn thread");
  }

  auto control = app.build_window(control_window_config());
  if (!control) return err(control.error());
  if (show_control) {
    if (auto shown = (*control)->show(); !shown) return shown;
    log::line("根据设置，显示控制窗口");
  } else {
    log::line("根据设置，启动时只显示壁纸，不显示控制窗口");
  }
  return {};
}

void on_run_event(fw::App& app, fw::RunEvent& event) {
  if (event.kind != fw::RunEventKind::ExitRequested) return;
  log::line("========== 程序退出，退出码: " + exit_code_text(event.exit_code) + " ==========");
  // First what runs beside the loop: a tool left running would go on writing its
  // partial file, and its threads would outlive the windows they report to.
  video_downloader::stop_all_downloads();
  bili_download::stop_all_downloads();

  log::line("[退出] 步骤1: 停止监控线程...");
  wallpaper::stop_wallpaper_monitor();
  clock::sleep_for(100ms);

  log::line("[退出] 步骤2: 清理壁纸窗口...");
  if (auto window = app.get_window(wallpaper::kWallpaperLabel)) wallpaper::cleanup_wallpaper_window(*window);
  clock::sleep_for(200ms);

  log::line("[退出] 步骤3: 恢复桌面壁纸...");
  wallpaper::restore_desktop_wallpaper();

  log::line("[退出] 步骤4: 再次恢复桌面（双重保险）...");
  clock::sleep_for(300ms);
  wallpaper::restore_desktop_wallpaper();

  log::line("[退出] 步骤5: 等待系统处理...");
  clock::sleep_for(500ms);
  log::line("========== 桌面恢复完成，程序退出 ==========");
}

}  // namespace velmora::core

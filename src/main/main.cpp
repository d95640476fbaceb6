// The program: the command table of every built subsystem, the framework's spec,
// the application context built on its own big-stack thread, then the loop.
#include <memory>

#include "framework/qt/qt_backend.h"
#include "frontend_assets.h"
#include "main/app_commands.h"
#include "main/startup.h"
#include "manifest/context_thread.h"
#include "platform/log.h"
#include "platform/win32/framework_windows.h"
#include "wallpaper/commands.h"
#ifdef VELMORA_WITH_BILI_LOGIN
#include "bili_login/commands.h"
#endif
#ifdef VELMORA_WITH_BILI_DOWNLOAD
#include "bili_download/commands.h"
#endif
#ifdef VELMORA_WITH_VIDEO_DOWNLOADER
#include "video_downloader/commands.h"
#endif
#ifdef VELMORA_WITH_VIDEO_BROWSER
#include "video_browser/commands.h"
#endif

namespace {

std::shared_ptr<velmora::ipc::CommandTable> command_table() {
  auto table = std::make_shared<velmora::ipc::CommandTable>();
  velmora::core::add_app_commands(*table);
  velmora::wallpaper::add_wallpaper_commands(*table);
#ifdef VELMORA_WITH_BILI_LOGIN
  velmora::add_bili_login_commands(*table);
#endif
#ifdef VELMORA_WITH_BILI_DOWNLOAD
  velmora::bili_download::add_bili_download_commands(*table);
#endif
#ifdef VELMORA_WITH_VIDEO_DOWNLOADER
  velmora::video_downloader::add_video_downloader_commands(*table);
#endif
#ifdef VELMORA_WITH_VIDEO_BROWSER
  velmora::video_browser::add_video_browser_commands(*table);
#endif
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velmora;
  log::line("Velmora Desktop 启动中...");
  fw::AppSpec spec;
  core::configure_app(spec, command_table());
  // Elsewhere than on Windows every window gets its place on the simulated desktop.
  win32::register_framework_windows();
  fw::AppContext context = manifest::build_context_on_big_stack(frontend::asset_set());
  return fw::qt::run(spec, std::move(context), argc, argv);
}

// The program: the command table of every subsystem, the framework's settings,
// the application context built on its own big-stack thread, then the loop.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bili_download/commands.h"
#include "bili_login/commands.h"
#include "framework/qt/qt_backend.h"
#include "framework/desktop_windows.h"
#include "frontend_assets.h"
#include "main/app_commands.h"
#include "main/startup.h"
#include "manifest/context_thread.h"
#include "platform/log.h"
#include "video_browser/commands.h"
#include "video_downloader/commands.h"
#include "wallpaper/commands.h"

namespace {

std::shared_ptr<velmora::ipc::CommandTable> command_table() {
  auto table = std::make_shared<velmora::ipc::CommandTable>();
  velmora::core::add_app_commands(*table);
  velmora::wallpaper::add_wallpaper_commands(*table);
  velmora::add_bili_login_commands(*table);
  velmora::bili_download::add_bili_download_commands(*table);
  velmora::video_downloader::add_video_downloader_commands(*table);
  velmora::video_browser::add_video_browser_commands(*table);
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velmora;
  log::line("Velmora Desktop 启动中...");
  fw::AppSpec spec;
  core::configure_app(spec, command_table());
  // Elsewhere than on Windows every window gets its place on the simulated desktop.
  fw::register_desktop_windows();
  fw::AppContext context = manifest::build_context_on_big_stack(frontend::asset_set());
  int code = fw::qt::run(spec, std::move(context), argc, argv);
  // The exit has stopped the downloads and let go of the windows. Work that still
  // runs (a command waiting on the network) may hold what static destructors would
  // tear down under it: the process ends here, with nothing torn down.
  std::fflush(nullptr);
  std::_Exit(code);
}

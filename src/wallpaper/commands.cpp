/*
 * Binds four command names to the wallpaper functions. Each handler takes the app from the call;
 * failures of enabling and resetting travel back through the reply, while the other two answer
 * null.
 */
#include "wallpaper/commands.h"

#include "wallpaper/guards.h"
#include "wallpaper/interaction.h"

namespace velmora::wallpaper {
void add_wallpaper_commands(ipc::CommandTable& table) {
  table.add("set_wallpaper_click_through", ipc::Mode::Sync,
            [](const ipc::Args& args, ipc::Call& call) {
              bool enable = args.boolean("enable");
              set_wallpaper_click_through(call.app, enable);
              return ipc::Reply::null();
            });
  table.add("enable_wallpaper_interaction", ipc::Mode::Sync,
            [](const ipc::Args&, ipc::Call& call) {
              return ipc::Reply::from(enable_wallpaper_interaction(call.app));
            });
  table.add("disable_wallpaper_interaction", ipc::Mode::Sync,
            [](const ipc::Args&, ipc::Call& call) {
              disable_wallpaper_interaction(call.app);
              return ipc::Reply::null();
            });
  // Async because a reset can block: it waits for the rebuild mutex, then polls up to 2000 ms for
  // the old window's Destroyed event.
  table.add("reset_wallpaper_window", ipc::Mode::Async, [](const ipc::Args&, ipc::Call& call) {
    return ipc::Reply::from(reset_wallpaper_window(call.app));
  });
}

}  // namespace velmora::wallpaper

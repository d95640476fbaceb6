/*
 * Binds command names to the browser-window and wallpaper-sync calls. Each row takes the app from
 * the call, reads its text arguments where it has them, runs one operation and turns the result
 * into a reply, so the rules themselves live in the called methods.
 */
#include "video_browser/commands.h"

#include "core/config/app_state.h"
#include "video_browser/browser_windows.h"
#include "video_browser/detection.h"
#include "video_browser/sync.h"

namespace velmora::video_browser {
namespace {

using ipc::Args;
using ipc::Call;
using ipc::Mode;
using ipc::Reply;

}  // namespace

void add_video_browser_commands(ipc::CommandTable& table) {
  table.add("detect_current_video", Mode::Sync, [](const Args&, Call& call) {
    auto found = detect_current_video(call.app);
    if (!found) return Reply::error(found.error());
    // The reply is a two-element array whose order matters to the page: the address first, then
    // the video id.
    return Reply::value(Json::array({found->url, found->video.id}));
  });
  table.add("sync_bilibili_to_wallpaper", Mode::Sync, [](const Args& args, Call& call) {
    auto bvid = args.text("bvid");
    auto mode = args.text("mode");
    return Reply::from(sync_bilibili_to_wallpaper(call.app, config::app_state(call.app), bvid, mode));
  });
  table.add("check_bilibili_window_status", Mode::Sync, [](const Args&, Call& call) {
    auto visible = check_bilibili_window_status(call.app);
    return visible ? Reply::value(Json(*visible)) : Reply::error(visible.error());
  });
  // An opening sleeps 300 ms when it finds an old window to replace, so this call may not return
  // at once.
  table.add("open_bilibili_browser", Mode::Async,
            [](const Args&, Call& call) { return Reply::from(open_bilibili_browser(call.app)); });
  table.add("close_bilibili_browser", Mode::Async,
            [](const Args&, Call& call) { return Reply::from(close_bilibili_browser(call.app)); });
  table.add("open_video_browser", Mode::Async, [](const Args& args, Call& call) {
    auto url = args.text("url");
    return Reply::from(open_video_browser(call.app, url));
  });
}

}  // namespace velmora::video_browser

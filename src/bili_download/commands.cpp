/*
 * Binds the page's Bilibili commands to the functions that do the work. Each row reads its
 * arguments by name, calls one function and turns the outcome into a reply: a value, null or the
 * error's text. The rows hold no state of their own; downloads live in the process-wide manager,
 * which the download rows change and get_bili_download_tasks reads.
 */
#include "bili_download/commands.h"

#include "bili_download/download_task.h"
#include "bili_download/image_proxy.h"
#include "bili_download/search.h"
#include "bili_download/task_table.h"
#include "bili_download/video_info.h"
#include "bili_download/video_library.h"
#include "bili_download/wallpaper_choice.h"
#include "bili_login/login_state.h"

namespace velmora::bili_download {
namespace {

using ipc::Args;
using ipc::Call;
using ipc::Mode;
using ipc::Reply;

}  // namespace

void add_bili_download_commands(ipc::CommandTable& table) {
  table.add("parse_bili_video", Mode::Async, [](const Args& args, Call&) {
    auto bvid = args.text("bvid");
    auto cookie = bili_login::get_bili_cookie();
    // Called for its effect alone; the manager it returns is not used here.
    bili_downloader();
    auto info = parse_bili_video(bvid, cookie);
    return info ? Reply::value(to_json(*info)) : Reply::error(info.error());
  });
  table.add("search_bili_videos", Mode::Async, [](const Args& args, Call&) {
    auto keyword = args.text("keyword");
    auto page = args.i32("page");
    auto hits = search_bili_videos(keyword, page);
    return hits ? Reply::json(serialize_search_results(*hits)) : Reply::error(hits.error());
  });
  table.add("proxy_image", Mode::Async, [](const Args& args, Call&) {
    auto url = args.text("url");
    auto bytes = proxy_image(url, bili_login::get_bili_cookie());
    return bytes ? Reply::json(bytes_json(*bytes)) : Reply::error(bytes.error());
  });
  // The reply is null as soon as the task is listed and its run handed over. A download that fails
  // later shows up in its entry of the task list, not as an error of this command.
  table.add("start_bili_download", Mode::Async, [](const Args& args, Call&) {
    auto task_id = args.text("taskId");
    auto bvid = args.text("bvid");
    auto quality = args.i32("quality");
    start_bili_download(task_id, bvid, quality);
    return Reply::null();
  });
  table.add("cancel_bili_download", Mode::Async, [](const Args& args, Call&) {
    cancel_bili_download(args.text("taskId"));
    return Reply::null();
  });
  table.add("remove_bili_task", Mode::Async, [](const Args& args, Call&) {
    remove_bili_task(args.text("taskId"));
    return Reply::null();
  });
  table.add("get_bili_download_tasks", Mode::Async,
            [](const Args&, Call&) { return Reply::json(get_bili_download_tasks()); });
  // The manager's downloads folder is read at each call and handed to the library functions, here
  // and in the rows below; the page supplies at most a file path.
  table.add("scan_downloaded_videos", Mode::Async, [](const Args&, Call&) {
    auto videos = scan_downloaded_videos(bili_downloader().downloads_dir);
    return videos ? Reply::json(serialize_downloaded_videos(*videos)) : Reply::error(videos.error());
  });
  table.add("open_video_folder", Mode::Async, [](const Args& args, Call&) {
    return Reply::from(open_video_folder(args.text("filePath"), bili_downloader().downloads_dir));
  });
  table.add("delete_video_file", Mode::Async, [](const Args& args, Call&) {
    return Reply::from(delete_video_file(args.text("filePath"), bili_downloader().downloads_dir));
  });
  table.add("set_bili_video_as_wallpaper", Mode::Async, [](const Args& args, Call& call) {
    auto file_path = args.text("filePath");
    args.text("title");  // required by the page's call, not used
    // Without a registered application state the command ends with an error before anything is
    // changed.
    auto state = call.app.state().get<config::AppState>();
    if (!state) return Reply::error("应用状态尚未登记");
    return Reply::from(set_bili_video_as_wallpaper(call.app, *state, file_path,
                                            bili_downloader().downloads_dir));
  });
}

}  // namespace velmora::bili_download

/*
 * Registers the downloader's commands, each as a lambda that reads its arguments by name, calls
 * the function doing the work and turns the outcome into a reply. No state is kept here. Commands
 * that can fail answer with the error text; the others answer null or data.
 */
#include "video_downloader/commands.h"

#include "platform/json.h"
#include "platform/json_text.h"
#include "video_downloader/installer.h"
#include "video_downloader/metadata.h"
#include "video_downloader/task_commands.h"

namespace velmora::video_downloader {
namespace {

// The text is serialized into a quoted JSON string first, because Reply::json is given finished
// JSON.
ipc::Reply text_reply(const Result<std::string>& result) {
  if (!result) return ipc::Reply::error(result.error());
  return ipc::Reply::json(json::write_json(Json(*result)));
}

}  // namespace

void add_video_downloader_commands(ipc::CommandTable& table) {
  using ipc::Mode;
  table.add("check_ytdlp", Mode::Async, [](const ipc::Args&, ipc::Call& call) {
    return text_reply(check_ytdlp(progress_reporter(call.app)));
  });
  table.add("download_ytdlp", Mode::Async, [](const ipc::Args&, ipc::Call& call) {
    return text_reply(download_ytdlp(progress_reporter(call.app)));
  });
  table.add("check_ytdlp_exists", Mode::Async,
            [](const ipc::Args&, ipc::Call&) { return text_reply(check_ytdlp_exists()); });
  table.add("parse_generic_video", Mode::Async, [](const ipc::Args& args, ipc::Call&) {
    auto info = parse_generic_video(args.text("url"));
    // Passed on as it is, without the quoting of text_reply, so the page receives the JSON value
    // itself and not a string holding it.
    return info ? ipc::Reply::json(*info) : ipc::Reply::error(info.error());
  });
  table.add("start_generic_download", Mode::Async, [](const ipc::Args& args, ipc::Call& call) {
    auto task_id = args.text("taskId");
    auto url = args.text("url");
    auto platform = args.text("platform");
    auto format_id = args.text("formatId");
    start_generic_download(call.app, task_id, url, platform, format_id);
    // Null says nothing about the download's outcome: that shows in the task's entry, and a
    // finished file is also announced by an event.
    return ipc::Reply::null();
  });
  table.add("cancel_generic_download", Mode::Async, [](const ipc::Args& args, ipc::Call&) {
    auto cancelled = cancel_generic_download(args.text("taskId"));
    return cancelled ? ipc::Reply::null() : ipc::Reply::error(cancelled.error());
  });
  table.add("remove_generic_task", Mode::Async, [](const ipc::Args& args, ipc::Call&) {
    remove_generic_task(args.text("taskId"));
    return ipc::Reply::null();
  });
  table.add("get_generic_download_tasks", Mode::Async, [](const ipc::Args&, ipc::Call&) {
    return ipc::Reply::json(get_generic_download_tasks());
  });
}

}  // namespace velmora::video_downloader

/*
 * Runs a Bilibili download from the command to the finished file. start_bili_download lists the
 * task and spawns run_bili_download_task, which calls download_bili_video, which in turn wraps
 * body, where the steps happen. The table and the run share one RunControl, and body looks at it
 * between steps. What body creates on disk it notes in a Files value, so the wrapper can clean up
 * wherever body returned. Progress and results reach the page only through writes to the task's
 * entry.
 */
#include "bili_download/download_task.h"

#include "bili_download/file_name.h"
#include "bili_download/partial_files.h"
#include "bili_download/play_address.h"
#include "bili_download/quality.h"
#include "bili_download/remux.h"
#include "bili_download/stream_transfer.h"
#include "bili_download/utf8_text.h"
#include "bili_download/work_folders.h"
#include "bili_login/login_state.h"
#include "platform/async_runtime.h"
#include "platform/json_text.h"
#include "platform/log.h"
#include "wallpaper/windows_version.h"

namespace velmora::bili_download {
namespace {

namespace fs = std::filesystem;
using Kind = BiliDownloadStatus::Kind;

const char* yes_no(bool b) { return b ? "true" : "false"; }

// For log lines and the task's entry only: repairing may change the text, so file operations keep
// using the path itself.
std::string path_text(const fs::path& path) { return utf8_repaired(path.string()); }

// What the run has put on disk so far. body fills it step by step, and an empty optional means
// there is nothing of that kind to clean up.
struct Files {
  fs::path output;
  // DASH: removed after success and on a stop, while this run still owns it.
  std::optional<fs::path> work_folder;
  // Handed out by claim_work_folder and given back at release, to show which run is letting go of
  // the folder.
  WorkClaim work_claim = 0;
  std::optional<fs::path> transfer;  // single file: renamed to output at the end
};

// Used for a stopped run. A file that is already gone or cannot be removed is ignored, as the run
// ends with the cancel text either way.
void remove_partial(const Files& files) {
  if (files.work_folder) release_work_folder(*files.work_folder, files.work_claim, true);
  std::error_code ignored;
  if (files.transfer) fs::remove(*files.transfer, ignored);
}

// Remuxes the downloaded stream into an mp4, moves it to the output name and gives up the work
// folder. The task stands at 95 % when this starts and at 99 % when the file is in place; body
// sets 100 %.
Status finish_dash(const DownloadJob& job, const Files& files, const fs::path& stream) {
  const TaskRef& ref = job.task;
  ref.write([](BiliDownloadTask& t) {
    t.status = {Kind::Merging, {}};
    t.progress = 95.0;
    t.speed = "处理中...";
  });
  log::line("[处理视频] 开始...");
  auto ticker = MergeTicker::start(ref);
  // ffmpeg writes inside the work folder, so a stop or a failure never leaves a
  // half-written file under the output name.
  fs::path remuxed = *files.work_folder / "output.mp4";
  auto remux = remux_with_ffmpeg(stream, remuxed, *ref.run);
  if (!remux) return remux;
  // The ticker is ended before the 99 % is written, so that its own updates do not compete with
  // the final figures.
  ticker->abort();
  std::error_code ec;
  fs::rename(remuxed, files.output, ec);
  if (ec) return err("复制文件失败: " + ec.message());
  ref.write([](BiliDownloadTask& t) {
    t.progress = 99.0;
    t.speed = "完成";
  });
  log::line("[处理视频] 完成: " + json::describe_text(path_text(files.output)));
  release_work_folder(*files.work_folder, files.work_claim, true);
  return {};
}

// Each step returns its error at once and leaves the cleaning to download_bili_video, which is why
// files is filled in as soon as something exists.
Status body(const DownloadJob& job, Files& files) {
  const TaskRef& ref = job.task;
  log::line("[下载开始] 任务 " + ref.id + ": " + job.bvid);
  ref.write([](BiliDownloadTask& t) { t.status = {Kind::Parsing, {}}; });

  auto info = fetch_video_info(job.bvid, job.cookie);
  if (!info) return err(info.error());
  if (ref.run->stopped()) return err(kCancelledText);
  // The Windows version picks the route: DASH goes through a work folder and ffmpeg, otherwise a
  // single file is fetched and merely renamed.
  bool dash = wallpaper::is_windows_11_24h2();
  log::line(std::string("[系统版本] Win11 24H2+: ") + yes_no(dash));
  auto play = fetch_play_url(job.bvid, job.quality, job.cookie, dash);
  if (!play) return err(play.error());
  log::line("[下载地址] 获取成功，实际清晰度: " + std::to_string(play->quality));
  if (ref.run->stopped()) return err(kCancelledText);

  // One file, one quality name: the library reads the code back from the file name
  // and names it from the download list, so the task does the same, logged in or not
  // (logged out the site offers 360P only, and may still deliver 720P).
  std::string label =
      download_quality_label(play->quality).value_or(std::to_string(play->quality) + "P");
  // The quality delivered replaces the one asked for, which the site may not have granted. A code
  // without a listed name gets a plain label: 50 would become "50P".
  ref.write([&](BiliDownloadTask& t) {
    t.title = info->title;
    t.cover = info->cover;
    t.quality = play->quality;
    t.quality_label = label;
    t.status = {Kind::Downloading, {}};
  });
  // The name carries the delivered quality too: a title "Cat" at 80 gives "Cat_80.mp4".
  files.output = job.downloads_dir / output_file_name(info->title, play->quality);

  // The folder may have been removed while the program ran: each download makes it
  // again.
  std::error_code made;
  fs::create_directories(job.downloads_dir, made);
  if (made) return err("创建文件失败: " + made.message());
  fs::path target;
  if (dash) {
    auto work = task_work_folder(job.downloads_dir, ref.id);
    if (!work) return err("创建临时目录失败: 任务ID不能用作下载目录 temp 文件夹内的文件夹名");
    auto claim = claim_work_folder(*work);
    if (!claim) return err("创建临时目录失败: " + claim.error());
    // Noted only once the claim has succeeded, so a refused claim never leads to releasing a
    // folder this run does not own.
    files.work_folder = work;
    files.work_claim = *claim;
    target = *work / "video.m4s";
  } else {
    // The data arrives under a separate transfer name, so the output name appears only when the
    // download is complete.
    files.transfer = transfer_file(files.output);
    target = *files.transfer;
  }
  // Only a non-empty cookie goes with the stream.
  std::optional<std::string> stream_cookie =
      job.cookie && !job.cookie->empty() ? job.cookie : std::nullopt;
  if (auto got = download_stream(ref, play->video_url, stream_cookie, target); !got) return got;

  if (dash) {
    log::line("[下载视频] 完成");
    if (auto done = finish_dash(job, files, target); !done) return done;
  } else {
    log::line("[下载视频] 完成: " + json::describe_text(path_text(files.output)));
    // Last look before the file gets its final name; a stop seen here still deletes the transfer
    // file.
    if (ref.run->stopped()) return err(kCancelledText);
    std::error_code ec;
    fs::rename(target, files.output, ec);
    if (ec) return err("写入文件失败: " + ec.message());
    // The transfer name no longer exists, so nothing is left for a cleanup to remove.
    files.transfer.reset();
  }

  std::string text = path_text(files.output);
  ref.write([&](BiliDownloadTask& t) {
    t.status = {Kind::Completed, {}};
    t.progress = 100.0;
    t.speed = "完成";
    t.file_path = text;
  });
  log::line("[下载完成] 任务 " + ref.id + " 已完成，文件保存至: " + text);
  return {};
}

}  // namespace

// The id becomes a folder name, and that folder may later be deleted, so an id such as ".." or
// "a/b" gives no folder at all. The explicit length 3 keeps the NUL in the set of refused
// characters.
std::optional<fs::path> task_work_folder(const fs::path& downloads_dir, const std::string& task_id) {
  if (task_id.empty() || task_id == "." || task_id == ".." ||
      task_id.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
    return std::nullopt;
  // A second check on the normalized path: the result has to sit directly in the temp folder under
  // exactly the id's name, which also catches ids the platform's path rules would read
  // differently.
  fs::path temp = work_folders_dir(downloads_dir).lexically_normal();
  fs::path work = (temp / task_id).lexically_normal();
  if (work.parent_path() != temp || work.filename() != fs::path(task_id)) return std::nullopt;
  return work;
}

Status download_bili_video(const DownloadJob& job) {
  Files files;
  auto result = body(job, files);
  // A stop can surface as any step's error, for example from the transfer or ffmpeg, so the flag
  // decides and the cancel text replaces that error. A run that finished in spite of a late stop
  // keeps its success and its file.
  if (!result && job.task.run->stopped()) {
    remove_partial(files);
    return err(kCancelledText);
  }
  // A failed single-file transfer leaves nothing behind under the downloads folder;
  // a failed DASH run leaves its work folder as it is.
  if (!result && files.transfer) {
    std::error_code ignored;
    fs::remove(*files.transfer, ignored);
  }
  // The claim is given up but the folder is kept, unlike the release after a success or a stop.
  if (!result && files.work_folder) release_work_folder(*files.work_folder, files.work_claim, false);
  return result;
}

void run_bili_download_task(const DownloadJob& job) {
  auto result = download_bili_video(job);
  if (result) return;
  const TaskRef& ref = job.task;
  // The entry is left as it is, so a cancelled task is not turned into a failed one.
  if (ref.run->stopped()) {
    log::line("[下载取消] 任务 " + ref.id + " 已停止，未完成的文件已删除");
    return;
  }
  log::line("[下载错误] 任务 " + ref.id + ": " + result.error());
  ref.write([&](BiliDownloadTask& t) {
    t.status = BiliDownloadStatus::error(result.error());
    t.error = result.error();
  });
}

void start_bili_download(const std::string& task_id, const std::string& bvid,
                         std::int32_t quality) {
  // Read once here and carried in the job, so one run uses the same cookie throughout.
  auto cookie = bili_login::get_bili_cookie();
  BiliDownloader& downloader = bili_downloader();
  BiliDownloadTask task;
  task.id = task_id;
  task.bvid = bvid;
  task.quality = quality;
  auto run = std::make_shared<RunControl>();
  // Listed before the run is spawned, so the run's first write finds its entry and the page can
  // see the task at once.
  downloader.tasks->insert(std::move(task), run);
  DownloadJob job{TaskRef{task_id, downloader.tasks, run}, bvid, quality, std::move(cookie),
                  downloader.downloads_dir};
  runtime::spawn([job = std::move(job)] { run_bili_download_task(job); });
}

void cancel_bili_download(const std::string& task_id) { bili_downloader().tasks->cancel(task_id); }

void remove_bili_task(const std::string& task_id) { bili_downloader().tasks->remove(task_id); }

std::string get_bili_download_tasks() {
  return serialize_bili_tasks(bili_downloader().tasks->snapshot());
}

}  // namespace velmora::bili_download

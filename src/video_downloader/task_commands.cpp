/*
 * Starts, cancels, removes and lists download tasks, and ends them at exit. The table's lock
 * guards the entries, while each entry's control carries a stop to its run. Commands that stop a
 * run change the entry first, under the lock, and call stop() after releasing it, so the table is
 * not held up while a tool is killed.
 */
#include "video_downloader/task_commands.h"

#include <mutex>

#include "platform/async_runtime.h"
#include "platform/log.h"
#include "video_downloader/download_run.h"
#include "video_downloader/tool_lookup.h"

namespace velmora::video_downloader {

void start_generic_download(fw::App& app, const std::string& task_id, const std::string& url,
                            const std::string& platform, const std::string& format_id) {
  auto downloader = create_video_downloader();
  GenericDownloadTask task;
  task.id = task_id;
  task.url = url;
  task.platform = platform;
  task.quality = format_id;
  auto control = std::make_shared<RunControl>();
  std::shared_ptr<RunControl> replaced;
  {
    std::unique_lock lock(downloader.tasks->lock);
    auto& entry = downloader.tasks->entries[task_id];
    // A new id gets an empty entry here, so replaced stays null; for a known id the old control
    // must be moved out before the next line overwrites it.
    replaced = std::move(entry.control);
    entry = TaskEntry{std::move(task), control};
  }
  // Re-starting an id stops the run it replaces: two tools writing one entry and
  // one output name would mix their files.
  if (replaced) replaced->stop();
  // The request carries the same control as the entry, which lets the run tell whether the entry
  // is still its own. app is captured by reference, so it must outlive the detached run.
  RunRequest request{task_id, url, format_id, downloader.downloads_dir, downloader.tasks, control};
  runtime::spawn([&app, request] { run_generic_download(app, request); });
}

Status cancel_generic_download(const std::string& task_id) {
  auto downloader = create_video_downloader();
  std::shared_ptr<RunControl> control;
  {
    std::unique_lock lock(downloader.tasks->lock);
    auto it = downloader.tasks->entries.find(task_id);
    if (it == downloader.tasks->entries.end()) return err("任务不存在");
    it->second.task.status = GenericDownloadStatus::Cancelled;
    control = it->second.control;
  }
  if (control) control->stop();
  return {};
}

void remove_generic_task(const std::string& task_id) {
  auto downloader = create_video_downloader();
  std::shared_ptr<RunControl> control;
  {
    std::unique_lock lock(downloader.tasks->lock);
    auto it = downloader.tasks->entries.find(task_id);
    if (it == downloader.tasks->entries.end()) return;
    control = std::move(it->second.control);
    downloader.tasks->entries.erase(it);
  }
  // A removed task's tool is stopped: nothing could show it or stop it any more.
  if (control) control->stop();
}

std::string get_generic_download_tasks() {
  auto downloader = create_video_downloader();
  std::vector<GenericDownloadTask> copies;
  {
    // A shared lock lets readers overlap, and the JSON is built from the copies after its release.
    // The order is the hash map's, not that of starting.
    std::shared_lock lock(downloader.tasks->lock);
    copies.reserve(downloader.tasks->entries.size());
    for (const auto& [id, entry] : downloader.tasks->entries) copies.push_back(entry.task);
  }
  return serialize_generic_tasks(copies);
}

void stop_all_downloads() {
  // Taken directly, because create_video_downloader() would also create the folder, sweep it and
  // look for the tool.
  auto tasks = generic_task_table();
  bool ended = runtime::stop_and_wait([&tasks] {
    std::vector<std::shared_ptr<RunControl>> controls;
    {
      std::unique_lock lock(tasks->lock);
      for (auto& [id, entry] : tasks->entries) {
        if (!entry.control) continue;
        auto status = entry.task.status;
        // Finished outcomes stay as they are; a task still Downloading becomes Cancelled.
        if (status != GenericDownloadStatus::Completed && status != GenericDownloadStatus::Error)
          entry.task.status = GenericDownloadStatus::Cancelled;
        // Taken from the entry: from now on only its run holds it.
        controls.push_back(std::move(entry.control));
      }
    }
    std::vector<runtime::RunHold> holds;
    for (auto& control : controls) {
      control->stop();
      holds.emplace_back(control);
    }
    return holds;
  });
  if (!ended) log::line("[退出] 仍有通用下载任务未结束，不再等待");
}

}  // namespace velmora::video_downloader

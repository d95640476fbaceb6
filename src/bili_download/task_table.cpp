/*
 * Holds the download tasks by id and stops the runs that work on them. A run changes its task
 * through update(), which refuses a run that no longer owns the entry or was stopped. The calls
 * that end runs take them out of, or copy them from, the table under its lock and call
 * RunControl::stop() after releasing it. The downloader that owns the table is made on first use,
 * and the stop at exit does nothing if that never happened.
 */
#include "bili_download/task_table.h"

#include "bili_download/partial_files.h"
#include "platform/async_runtime.h"
#include "platform/known_folder.h"
#include "platform/log.h"

namespace velmora::bili_download {

void RunControl::stop() {
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    hook = hook_;
  }
  // Called on a copy with the mutex released, since a hook that came back to clear_stop_hook()
  // would otherwise lock it twice.
  if (hook) hook();
}

void RunControl::set_stop_hook(std::function<void()> hook) {
  {
    std::lock_guard lock(mutex_);
    hook_ = hook;
    // stop() sets the mark under this same mutex, so either it sees the new hook or this check
    // sees the mark, and no stop is lost in between.
    if (!stopped_) return;
  }
  hook();
}

void RunControl::clear_stop_hook() {
  std::lock_guard lock(mutex_);
  hook_ = nullptr;
}

// Re-starting an id stops the run it replaces: two runs of one task would write
// one entry and the same files.
void TaskTable::insert(BiliDownloadTask task, std::shared_ptr<RunControl> run) {
  std::shared_ptr<RunControl> replaced;
  {
    std::unique_lock lock(mutex_);
    // Copied first, because the task is moved into the entry below.
    auto id = task.id;
    auto& entry = tasks_[id];
    replaced = std::move(entry.run);
    // The last number starts again at 0: a new control counts its writes from 1, and the old run's
    // higher number would make them look late.
    entry = Entry{std::move(task), std::move(run), 0};
  }
  if (replaced) replaced->stop();
}

bool TaskTable::update(const std::string& id, const RunControl& run, std::uint64_t seq,
                       const std::function<void(BiliDownloadTask&)>& change) {
  std::unique_lock lock(mutex_);
  auto it = tasks_.find(id);
  if (it == tasks_.end() || it->second.run.get() != &run || run.stopped()) return false;
  if (seq != 0) {
    // Once write 5 has taken effect, a write 4 that comes late is dropped, and so is a second 5.
    if (seq <= it->second.last_seq) return false;
    it->second.last_seq = seq;
  }
  // Runs under the exclusive lock, so change must not call back into the table.
  change(it->second.task);
  return true;
}

void TaskTable::cancel(const std::string& id) {
  std::shared_ptr<RunControl> run;
  {
    std::unique_lock lock(mutex_);
    auto it = tasks_.find(id);
    if (it == tasks_.end()) return;
    it->second.task.status = {BiliDownloadStatus::Kind::Cancelled, {}};
    run = it->second.run;
  }
  if (run) run->stop();
}

// A removed task's run is stopped: nothing could show it or stop it any more,
// yet it would go on filling the disk.
void TaskTable::remove(const std::string& id) {
  std::shared_ptr<RunControl> run;
  {
    std::unique_lock lock(mutex_);
    auto it = tasks_.find(id);
    if (it == tasks_.end()) return;
    run = std::move(it->second.run);
    tasks_.erase(it);
  }
  if (run) run->stop();
}

std::vector<std::weak_ptr<RunControl>> TaskTable::stop_all() {
  std::vector<std::shared_ptr<RunControl>> runs;
  {
    std::unique_lock lock(mutex_);
    for (auto& [id, entry] : tasks_) {
      if (!entry.run) continue;
      auto kind = entry.task.status.kind;
      // A finished or failed task keeps its result, though its run is stopped like the others.
      if (kind != BiliDownloadStatus::Kind::Completed && kind != BiliDownloadStatus::Kind::Error)
        entry.task.status = {BiliDownloadStatus::Kind::Cancelled, {}};
      runs.push_back(std::move(entry.run));
    }
  }
  // Weak references let the caller see a run end: they expire when the last owner of its control
  // lets go.
  std::vector<std::weak_ptr<RunControl>> stopped;
  for (auto& run : runs) {
    run->stop();
    stopped.emplace_back(run);
  }
  return stopped;
}

std::vector<BiliDownloadTask> TaskTable::snapshot() const {
  std::shared_lock lock(mutex_);
  std::vector<BiliDownloadTask> out;
  out.reserve(tasks_.size());
  for (const auto& [id, entry] : tasks_) out.push_back(entry.task);
  return out;
}

std::optional<BiliDownloadTask> TaskTable::find(const std::string& id) const {
  std::shared_lock lock(mutex_);
  auto it = tasks_.find(id);
  if (it == tasks_.end()) return std::nullopt;
  return it->second.task;
}

BiliDownloader create_bili_downloader() {
  BiliDownloader d;
  d.downloads_dir = known_folder::velmora_dir() / "downloads";
  std::error_code ignored;
  std::filesystem::create_directories(d.downloads_dir, ignored);
  remove_leftovers(d.downloads_dir);
  d.tasks = std::make_shared<TaskTable>();
  return d;
}

namespace {
std::atomic<bool> downloader_made{false};
}  // namespace

BiliDownloader& bili_downloader() {
  static BiliDownloader downloader = create_bili_downloader();
  // Set after the static is built, so a thread that reads true here with acquire order also sees
  // the finished downloader.
  downloader_made.store(true, std::memory_order_release);
  return downloader;
}

void stop_all_downloads() {
  // Without a manager no download ever started, and making one would make its folder.
  if (!downloader_made.load(std::memory_order_acquire)) return;
  auto tasks = bili_downloader().tasks;
  bool ended = runtime::stop_and_wait([&tasks] {
    auto stopped = tasks->stop_all();
    return std::vector<runtime::RunHold>(stopped.begin(), stopped.end());
  });
  if (!ended) log::line("[退出] 仍有B站下载任务未结束，不再等待");
}

}  // namespace velmora::bili_download

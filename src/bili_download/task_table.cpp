#include "bili_download/task_table.h"

#include "bili_download/partial_files.h"
#include "platform/known_folder.h"

namespace velmora::bili_download {

void RunControl::stop() {
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    hook = hook_;
  }
  if (hook) hook();
}

void RunControl::set_stop_hook(std::function<void()> hook) {
  {
    std::lock_guard lock(mutex_);
    hook_ = hook;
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
    auto id = task.id;
    auto& entry = tasks_[id];
    replaced = std::move(entry.run);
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
    if (seq <= it->second.last_seq) return false;
    it->second.last_seq = seq;
  }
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

BiliDownloader& bili_downloader() {
  static BiliDownloader downloader = create_bili_downloader();
  return downloader;
}

}  // namespace velmora::bili_download

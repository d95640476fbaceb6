// The process-wide download manager and its table of tasks, kept in memory only.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "bili_download/task_record.h"

namespace velmora::bili_download {

// What lets the commands stop one download run: a stop mark, a hook that ends
// what the run is waiting for (ffmpeg), and the order of the run's table writes.
class RunControl {
 public:
  // Marks the run stopped and calls the hook, if one is set.
  void stop();
  bool stopped() const { return stopped_.load(); }
  // The hook runs on a later stop(), or at once when the run is already stopped.
  void set_stop_hook(std::function<void()> hook);
  void clear_stop_hook();
  // Numbers the run's writes in the order they are issued.
  std::uint64_t next_seq() { return ++seq_; }

 private:
  std::atomic<bool> stopped_{false};
  std::atomic<std::uint64_t> seq_{0};
  std::mutex mutex_;
  std::function<void()> hook_;
};

class TaskTable {
 public:
  // Puts the task under its id; a task stored there is dropped and its run stopped.
  void insert(BiliDownloadTask task, std::shared_ptr<RunControl> run);
  // Changes the task of a run, when it is still that run's task and the run was
  // not stopped. A write numbered seq (0: unnumbered) is skipped when a write
  // with a higher number has already taken effect. False when skipped.
  bool update(const std::string& id, const RunControl& run, std::uint64_t seq,
              const std::function<void(BiliDownloadTask&)>& change);
  // Status Cancelled (error text kept) and its run stopped.
  void cancel(const std::string& id);
  // Forgets the task and stops its run.
  void remove(const std::string& id);
  // Every unfinished task Cancelled and every run stopped, as cancel does; the runs
  // leave the table, so that once a run has ended nothing holds its control.
  std::vector<std::weak_ptr<RunControl>> stop_all();
  std::vector<BiliDownloadTask> snapshot() const;
  std::optional<BiliDownloadTask> find(const std::string& id) const;

 private:
  struct Entry {
    BiliDownloadTask task;
    std::shared_ptr<RunControl> run;
    std::uint64_t last_seq = 0;
  };
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::string, Entry> tasks_;
};

struct BiliDownloader {
  std::filesystem::path downloads_dir;
  std::shared_ptr<TaskTable> tasks;
};

// "<data>/Velmora/downloads", created with its parents (a failure is ignored) and
// cleared of what unfinished downloads of an earlier start left (remove_leftovers),
// and an empty table.
BiliDownloader create_bili_downloader();
// The one manager of the process, created on first use.
BiliDownloader& bili_downloader();

// At exit: every run stopped as a cancel stops it (its transfer or ffmpeg cut, its
// partial files removed, an unfinished task Cancelled), then waits until the runs
// have ended, at most runtime::kStopWait; a line says so when one has not.
void stop_all_downloads();

}  // namespace velmora::bili_download

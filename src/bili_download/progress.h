// How a running download reports into the task table: detached progress
// writers that never hold up the transfer, and the ticker that moves the
// progress on while ffmpeg remuxes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bili_download/task_table.h"

namespace velmora::bili_download {

// The task one run writes: its id, the table and the run's control.
struct TaskRef {
  std::string id;
  std::shared_ptr<TaskTable> table;
  std::shared_ptr<RunControl> run;

  // A write of the run's own, ordered after every report issued before it.
  bool write(const std::function<void(BiliDownloadTask&)>& change) const {
    return table->update(id, *run, run->next_seq(), change);
  }
};

// Stores min(progress, 99.0) and the speed text.
void update_task_progress(const TaskRef& ref, std::uint64_t seq, double progress,
                          const std::string& speed);
// Issues one report as a detached writer task, numbered now so that it never
// lands after a later report or a later write of the run.
void report_progress(const TaskRef& ref, double progress, std::string speed);

// "{:.1} MB/s" above 1048576 bytes per second, else "{:.1} KB/s"; "0 KB/s" at 0 s.
std::string speed_text(std::uint64_t downloaded, double elapsed_seconds);
// "{:.1} MB" above 1048576 bytes, else "{:.1} KB".
std::string size_text(std::uint64_t downloaded);

// From 95.0, +0.5 every 200 ms up to 99.0 while the task stays Merging.
class MergeTicker {
 public:
  // Spawns the ticker as a detached task.
  static std::shared_ptr<MergeTicker> start(const TaskRef& ref);
  // No ticker write takes effect after abort() returns.
  void abort() { aborted_ = true; }

 private:
  void run(const TaskRef& ref);
  std::atomic<bool> aborted_{false};
};

}  // namespace velmora::bili_download

/*
 * Writes progress into the task table from detached tasks and formats speeds and sizes. Transfer
 * reports take a sequence number from the run before they are spawned, so the table can order them
 * however the tasks are scheduled. MergeTicker sends unnumbered writes and relies on its abort
 * mark and the task's status instead.
 */
#include "bili_download/progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/async_runtime.h"
#include "platform/clock.h"

namespace velmora::bili_download {
namespace {
constexpr double kCeiling = 99.0;
constexpr double kMiB = 1048576.0;

std::string one_decimal(double value, const char* unit) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f %s", value, unit);
  return buf;
}
}  // namespace

void update_task_progress(const TaskRef& ref, std::uint64_t seq, double progress,
                          const std::string& speed) {
  ref.table->update(ref.id, *ref.run, seq, [&](BiliDownloadTask& task) {
    // The ceiling keeps a report at 99.0 even when the transfer has reached 100.
    task.progress = std::min(progress, kCeiling);
    task.speed = speed;
  });
}

void report_progress(const TaskRef& ref, double progress, std::string speed) {
  // Taken on the caller's thread: inside the task, numbers would follow scheduling order, not
  // report order.
  std::uint64_t seq = ref.run->next_seq();
  runtime::spawn([ref, seq, progress, speed = std::move(speed)] {
    update_task_progress(ref, seq, progress, speed);
  });
}

std::string speed_text(std::uint64_t downloaded, double elapsed_seconds) {
  // Guards the division. Otherwise 3145728 bytes in 2 s give 1572864 per second, "1.5 MB/s".
  if (elapsed_seconds <= 0) return "0 KB/s";
  double rate = static_cast<double>(downloaded) / elapsed_seconds;
  return rate > kMiB ? one_decimal(rate / kMiB, "MB/s") : one_decimal(rate / 1024.0, "KB/s");
}

std::string size_text(std::uint64_t downloaded) {
  double n = static_cast<double>(downloaded);
  // The bound is strict: exactly 1048576 bytes read "1024.0 KB".
  return downloaded > 1048576 ? one_decimal(n / kMiB, "MB") : one_decimal(n / 1024.0, "KB");
}

std::shared_ptr<MergeTicker> MergeTicker::start(const TaskRef& ref) {
  auto ticker = std::make_shared<MergeTicker>();
  // The task holds its own reference, so the ticker outlives a caller that drops the returned
  // pointer.
  runtime::spawn([ticker, ref] { ticker->run(ref); });
  return ticker;
}

void MergeTicker::run(const TaskRef& ref) {
  double p = 95.0;
  while (p < kCeiling) {
    clock::sleep_for(std::chrono::milliseconds(200));
    if (aborted_ || ref.run->stopped()) return;
    // The first write is 95.5 and the eighth is 99.0, after about 1.6 s of sleeping; then the loop
    // ends.
    p += 0.5;
    bool other_status = false;
    // Unnumbered: the ticker's writes are ordered by the abort mark, which is
    // read under the table's lock.
    ref.table->update(ref.id, *ref.run, 0, [&](BiliDownloadTask& task) {
      if (aborted_) return;
      if (task.status.kind != BiliDownloadStatus::Kind::Merging) {
        other_status = true;
        return;
      }
      task.progress = std::min(p, kCeiling);
    });
    if (other_status) return;
  }
}

}  // namespace velmora::bili_download

/*
 * Ties a stop request to the tool process a run waits for. One mutex guards the mark and the
 * child, so a stop either prevents the next start or kills the child already held. The mark is
 * never cleared, so a stopped control starts nothing again.
 */
#include "video_downloader/run_control.h"

namespace velmora::video_downloader {

void RunControl::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  if (child_) child_->kill();
}

bool RunControl::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

Result<std::shared_ptr<process::Child>> RunControl::spawn(const process::Command& command,
                                                         process::Child::LineHandler on_stdout,
                                                         process::Child::LineHandler on_stderr) {
  // Under the lock, so a stop() can never fall between the check and the start.
  std::lock_guard lock(mutex_);
  if (stopped_) return err("stopped");
  auto child = process::Child::spawn(command, std::move(on_stdout), std::move(on_stderr));
  if (!child) return err(child.error());
  child_ = std::shared_ptr<process::Child>(std::move(child.value()));
  return child_;
}

// Leaves the mark alone; a stop() after this finds no process to kill.
void RunControl::release() {
  std::lock_guard lock(mutex_);
  child_.reset();
}

}  // namespace velmora::video_downloader

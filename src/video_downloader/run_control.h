// What lets a command stop one download run: a cancel mark and the tool process
// the run is waiting for.
#pragma once

#include <memory>
#include <mutex>

#include "platform/process.h"

namespace velmora::video_downloader {

class RunControl {
 public:
  // Marks the run stopped and kills its running tool, if any.
  void stop();
  bool stopped() const;
  // Starts a tool process unless the run was stopped; the process is killed by a
  // later stop(). Error text "stopped" after a stop.
  Result<std::shared_ptr<process::Child>> spawn(const process::Command& command,
                                               process::Child::LineHandler on_stdout,
                                               process::Child::LineHandler on_stderr);
  // The run no longer waits for the process.
  void release();

 private:
  mutable std::mutex mutex_;
  bool stopped_ = false;
  std::shared_ptr<process::Child> child_;
};

}  // namespace velmora::video_downloader

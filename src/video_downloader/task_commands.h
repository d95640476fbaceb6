// The four task commands of the downloader page over the generic task table.
#pragma once

#include <string>

#include "framework/framework.h"
#include "platform/result.h"

namespace velmora::video_downloader {

// Puts a Pending task under task_id and starts its run as a detached task. A task
// already stored under that id is replaced and its run stopped.
void start_generic_download(fw::App& app, const std::string& task_id, const std::string& url,
                            const std::string& platform, const std::string& format_id);
// Marks the task Cancelled and stops its run; "任务不存在" for an unknown id.
Status cancel_generic_download(const std::string& task_id);
// Forgets the task and stops its run; the downloaded file stays.
void remove_generic_task(const std::string& task_id);
// The JSON array of every task.
std::string get_generic_download_tasks();

// At exit: every run stopped as a cancel stops it (its tool killed, what it wrote
// removed, an unfinished task Cancelled), then waits until the runs have ended, at
// most runtime::kStopWait; a line says so when one has not.
void stop_all_downloads();

}  // namespace velmora::video_downloader

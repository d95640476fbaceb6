// One Bilibili download: the detached runner, its body (video information, play
// address, stream transfer, remux) and the task-table operations the download
// commands perform.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "bili_download/progress.h"
#include "platform/result.h"

namespace velmora::bili_download {

struct DownloadJob {
  TaskRef task;
  std::string bvid;
  std::int32_t quality = 0;
  std::optional<std::string> cookie;
  std::filesystem::path downloads_dir;
};

// The body; its first error ends it. A stopped run removes its partial files
// and ends with "已取消".
Status download_bili_video(const DownloadJob& job);
// Runs the body and records its failure in the task (a stopped run writes nothing).
void run_bili_download_task(const DownloadJob& job);

// The work folder of a task: "<downloads>/temp/<task id>", only when it lies
// strictly inside the temp folder.
std::optional<std::filesystem::path> task_work_folder(const std::filesystem::path& downloads_dir,
                                                      const std::string& task_id);

// The command bodies on the process-wide manager.
void start_bili_download(const std::string& task_id, const std::string& bvid,
                         std::int32_t quality);
void cancel_bili_download(const std::string& task_id);
void remove_bili_task(const std::string& task_id);
std::string get_bili_download_tasks();

}  // namespace velmora::bili_download

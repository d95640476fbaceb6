// One download task: the tool asked for the title, then run into a work folder of
// the task's own with every output line reported as an event and read for
// progress; the finished file is then moved into the downloads folder.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/framework.h"
#include "video_downloader/run_control.h"
#include "video_downloader/task_table.h"

namespace velmora::video_downloader {

struct ProgressUpdate {
  double progress = 0;
  std::optional<std::string> speed;
};

// What one output line says about the download: nothing, or a percentage (at most
// 99.0) and maybe a speed. The tool's "[download]" tag in front is skipped. A body
// of unknown length gives -1 and the size so far with the speed.
std::optional<ProgressUpdate> parse_progress_line(std::string_view line);

// The tool's output template: <folder>/<stem>.%(ext)s, with "%" in the folder and
// the stem written as "%%" so the tool takes them literally.
std::string output_template(const std::filesystem::path& folder, const std::string& stem);

struct RunRequest {
  std::string task_id;
  std::string url;
  std::string format_id;
  std::filesystem::path downloads_dir;
  std::shared_ptr<TaskTable> tasks;
  // The entry's control: the run writes only while it is the entry's, and stops
  // with its tool when a command stops it.
  std::shared_ptr<RunControl> control;
};

// Runs to the end on the calling thread; the task's entry, the log and the events
// are its only outputs.
void run_generic_download(fw::App& app, const RunRequest& request);

}  // namespace velmora::video_downloader

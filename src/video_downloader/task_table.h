// The generic task table: one process-wide map of download tasks, shared by the
// task commands and every download run, and the JSON the downloader page reads.
#pragma once

#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "video_downloader/run_control.h"

namespace velmora::video_downloader {

enum class GenericDownloadStatus { Pending, Parsing, Downloading, Processing, Completed, Error, Cancelled };

struct GenericDownloadTask {
  std::string id;
  std::string url;
  std::string platform;
  std::string title;
  std::optional<std::string> thumbnail;
  double progress = 0.0;
  GenericDownloadStatus status = GenericDownloadStatus::Pending;
  std::string speed;
  std::optional<std::string> file_path;
  std::optional<std::string> error;
  std::string quality;
};

struct FormatOption {
  std::string format_id;
  std::string label;
  std::string resolution;
};

// A task and the run that currently owns it. A run writes only while its own
// control is the entry's: a removed, replaced or cancelled task gets no writes.
struct TaskEntry {
  GenericDownloadTask task;
  std::shared_ptr<RunControl> control;
};

struct TaskTable {
  std::shared_mutex lock;
  std::unordered_map<std::string, TaskEntry> entries;
};

// Created empty on first use, lives until the process ends.
std::shared_ptr<TaskTable> generic_task_table();

// Compact JSON, keys in declaration order, absent texts as null.
std::string serialize_generic_task(const GenericDownloadTask& task);
std::string serialize_generic_tasks(const std::vector<GenericDownloadTask>& tasks);
const char* status_name(GenericDownloadStatus status);

}  // namespace velmora::video_downloader

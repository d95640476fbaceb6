// A Bilibili download task as the downloader page polls it, and its JSON form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::bili_download {

struct BiliDownloadStatus {
  enum class Kind { Pending, Parsing, Downloading, Merging, Completed, Error, Cancelled };
  Kind kind = Kind::Pending;
  std::string error_text;  // Error only

  static BiliDownloadStatus error(std::string text) { return {Kind::Error, std::move(text)}; }
  bool operator==(const BiliDownloadStatus&) const = default;
};

struct BiliDownloadTask {
  std::string id;
  std::string bvid;
  std::string title;
  std::string cover;
  std::int32_t quality = 0;
  std::string quality_label;
  // Percent; -1.0 while the server has given no total size.
  double progress = 0.0;
  BiliDownloadStatus status;
  std::string speed;
  std::optional<std::string> file_path;
  std::optional<std::string> error;
};

// The name a status is written as ("Error" alone for the error status; its text
// travels in the task's "error" field).
const char* status_name(BiliDownloadStatus::Kind kind);

// The field writers: each writes its key, a colon and the value.
std::string serialize_quality_field(std::int32_t quality);
// Shortest round-trip digits with a decimal point; exponent form below 1e-5 and
// from 1e16 on; null when not finite.
std::string serialize_progress_field(double progress);
std::string serialize_bili_status(const BiliDownloadStatus& status);
std::string serialize_status_field(const BiliDownloadStatus& status);

// One compact object with the eleven keys in record order.
std::string serialize_bili_task(const BiliDownloadTask& task);
std::string serialize_bili_tasks(const std::vector<BiliDownloadTask>& tasks);

}  // namespace velmora::bili_download

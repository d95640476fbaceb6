/*
 * Holds the shared task table and turns tasks into JSON. Free texts go through the quoting
 * helpers, while the status comes from a fixed set of names. Nothing here takes the table's lock,
 * so callers pass copies or hold it themselves.
 */
#include "video_downloader/task_table.h"

#include "platform/json_text.h"

namespace velmora::video_downloader {
namespace {

std::string json_text(const std::string& text) { return json::quote(text); }

// Only an absent text becomes null; a present but empty one is still written as a quoted string.
std::string json_optional(const std::optional<std::string>& text) {
  return text ? json_text(*text) : "null";
}

}  // namespace

std::shared_ptr<TaskTable> generic_task_table() {
  // Initialised once even when the first calls come from several threads together.
  static const std::shared_ptr<TaskTable> table = std::make_shared<TaskTable>();
  return table;
}

const char* status_name(GenericDownloadStatus status) {
  switch (status) {
    case GenericDownloadStatus::Pending: return "Pending";
    case GenericDownloadStatus::Parsing: return "Parsing";
    case GenericDownloadStatus::Downloading: return "Downloading";
    case GenericDownloadStatus::Processing: return "Processing";
    case GenericDownloadStatus::Completed: return "Completed";
    case GenericDownloadStatus::Error: return "Error";
    case GenericDownloadStatus::Cancelled: return "Cancelled";
  }
  // Reached only by a value outside the enumerators. Without a default case, compilers can warn
  // when a new enumerator has no name here.
  return "Error";
}

std::string serialize_generic_task(const GenericDownloadTask& t) {
  std::string out = "{";
  out += "\"id\":" + json_text(t.id);
  out += ",\"url\":" + json_text(t.url);
  out += ",\"platform\":" + json_text(t.platform);
  out += ",\"title\":" + json_text(t.title);
  out += ",\"thumbnail\":" + json_optional(t.thumbnail);
  out += ",\"progress\":" + json::format_f64(t.progress);
  out += ",\"status\":\"" + std::string(status_name(t.status)) + "\"";
  out += ",\"speed\":" + json_text(t.speed);
  out += ",\"file_path\":" + json_optional(t.file_path);
  out += ",\"error\":" + json_optional(t.error);
  out += ",\"quality\":" + json_text(t.quality);
  out += "}";
  return out;
}

std::string serialize_generic_tasks(const std::vector<GenericDownloadTask>& tasks) {
  std::string out = "[";
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    // No tasks give [], two give [{...},{...}].
    if (i) out += ",";
    out += serialize_generic_task(tasks[i]);
  }
  return out + "]";
}

}  // namespace velmora::video_downloader

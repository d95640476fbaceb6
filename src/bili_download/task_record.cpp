/*
 * Builds the JSON text of download tasks by appending to strings, so the keys stand in the order
 * of the calls. The field writers give a key with its value and no comma, and the task writer puts
 * the commas between them. The list writer calls the task writer for each element and adds the
 * brackets.
 */
#include "bili_download/task_record.h"

#include "platform/json_text.h"

namespace velmora::bili_download {

const char* status_name(BiliDownloadStatus::Kind kind) {
  using K = BiliDownloadStatus::Kind;
  switch (kind) {
    case K::Pending: return "Pending";
    case K::Parsing: return "Parsing";
    case K::Downloading: return "Downloading";
    case K::Merging: return "Merging";
    case K::Completed: return "Completed";
    case K::Error: return "Error";
    case K::Cancelled: return "Cancelled";
  }
  // Reached only for a value outside the enumerators. With no default in the switch, a compiler
  // can still warn when a new kind has no case.
  return "Pending";
}

std::string serialize_quality_field(std::int32_t quality) {
  return "\"quality\":" + std::to_string(quality);
}

std::string serialize_progress_field(double progress) {
  return "\"progress\":" + json::format_f64(progress);
}

std::string serialize_bili_status(const BiliDownloadStatus& status) {
  return json::quote(status_name(status.kind));
}

std::string serialize_status_field(const BiliDownloadStatus& status) {
  return "\"status\":" + serialize_bili_status(status);
}

namespace {
// Ends with a comma, so another field must follow. The object's last field is therefore written
// without this helper.
void text_field(std::string& out, const char* key, const std::string& value) {
  out += json::quote(key);
  out += ':';
  out += json::quote(value);
  out += ',';
}
std::string optional_text(const std::optional<std::string>& value) {
  return value ? json::quote(*value) : "null";
}
}  // namespace

std::string serialize_bili_task(const BiliDownloadTask& task) {
  std::string out = "{";
  text_field(out, "id", task.id);
  text_field(out, "bvid", task.bvid);
  text_field(out, "title", task.title);
  text_field(out, "cover", task.cover);
  out += serialize_quality_field(task.quality) + ",";
  text_field(out, "quality_label", task.quality_label);
  out += serialize_progress_field(task.progress) + ",";
  out += serialize_status_field(task.status) + ",";
  text_field(out, "speed", task.speed);
  out += "\"file_path\":" + optional_text(task.file_path) + ",";
  out += "\"error\":" + optional_text(task.error) + "}";
  return out;
}

std::string serialize_bili_tasks(const std::vector<BiliDownloadTask>& tasks) {
  std::string out = "[";
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    // The comma goes before each element but the first, so an empty list gives "[]".
    if (i) out += ',';
    out += serialize_bili_task(tasks[i]);
  }
  return out + "]";
}

}  // namespace velmora::bili_download

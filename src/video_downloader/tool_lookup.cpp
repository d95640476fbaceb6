#include "video_downloader/tool_lookup.h"

#include <system_error>

#include "platform/disk_names.h"
#include "platform/endpoints.h"
#include "platform/known_folder.h"
#include "platform/process.h"
#include "platform/utf8.h"
#include "video_downloader/text.h"
#include "video_downloader/work_folder.h"

namespace velmora::video_downloader {
namespace {

// The longest stem, in bytes, like the Bilibili downloads'.
constexpr std::size_t kMaxStemBytes = 200;

}  // namespace

VideoDownloader create_video_downloader() {
  VideoDownloader downloader;
  downloader.downloads_dir = known_folder::velmora_dir() / "downloads";
  std::error_code ignored;
  std::filesystem::create_directories(downloader.downloads_dir, ignored);
  sweep_partial_downloads(downloader.downloads_dir);
  downloader.ytdlp_path = find_ytdlp();
  downloader.tasks = generic_task_table();
  return downloader;
}

const char* tool_file_name() {
#ifdef _WIN32
  return "yt-dlp.exe";
#else
  return "yt-dlp";
#endif
}

std::filesystem::path installed_tool_path() { return known_folder::velmora_dir() / tool_file_name(); }

std::filesystem::path find_ytdlp() {
  std::error_code ec;
  // Whatever stands at the installed copy's place is it, a link too, even a broken
  // one: it runs only as installed, and never gives way to another tool unseen.
  if (std::filesystem::exists(std::filesystem::symlink_status(installed_tool_path(), ec))) {
    return installed_tool_path();
  }
  auto in_bin = known_folder::velmora_dir() / "bin" / tool_file_name();
  if (std::filesystem::exists(in_bin, ec)) return in_bin;
  if (auto found = process::find_on_path(tool_file_name())) return *found;
  return tool_file_name();
}

std::optional<std::filesystem::path> find_ffmpeg() {
  std::filesystem::path ffmpeg = endpoints::get("ffmpeg");
  if (!ffmpeg.has_parent_path()) return process::find_on_path(ffmpeg.string());
  std::error_code ec;
  if (std::filesystem::is_regular_file(ffmpeg, ec)) return ffmpeg;
  return std::nullopt;
}

std::string sanitize_title(std::string_view title) {
  std::string out = first_code_points(disk_names::without_control_characters(title), 100);
  for (char& ch : out) {
    switch (ch) {
      case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        ch = '_';
        break;
      default:
        break;
    }
  }
  // A file name holds 255 bytes; the rest is room for the extension and the
  // tool's own suffixes (".f137.webm.part").
  return trim_unicode(utf8_prefix(out, kMaxStemBytes));
}

}  // namespace velmora::video_downloader

// The downloaded-video library: the video files directly inside the downloads
// folder, and opening, deleting and checking one of them.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace velmora::bili_download {

struct DownloadedVideo {
  std::string id;
  std::string bvid;
  std::string title;
  std::string cover;
  std::string quality_label;
  std::string file_path;
  std::string download_time;
  std::string file_size;
};

std::string serialize_downloaded_videos(const std::vector<DownloadedVideo>& videos);

// "512 B", "1.12 KB" … "1024.00 TB".
std::string file_size_text(std::uint64_t bytes);
// The local date and time "YYYY-MM-DD HH:MM"; "未知时间" before 1970.
std::string download_time_text(std::filesystem::file_time_type modified);
// The label of the quality in the last "_" piece of a title ("title_quality");
// a last piece that is no number reads as 64; no "_" gives "未知清晰度".
std::string library_quality_label(const std::string& title);

// Newest file first.
Result<std::vector<DownloadedVideo>> scan_downloaded_videos(const std::filesystem::path& folder);

// The canonical path of an existing file that lies inside the downloads folder
// (compared by path components); otherwise the reason.
Result<std::filesystem::path> file_inside_downloads(const std::string& file_path,
                                                    const std::filesystem::path& folder);
inline constexpr const char* kOutsideDownloadsText = "文件不在下载目录中";

// Starts the file opener (setting "file_opener") on the file's folder, without waiting.
Status open_video_folder(const std::string& file_path, const std::filesystem::path& folder);
Status delete_video_file(const std::string& file_path, const std::filesystem::path& folder);

}  // namespace velmora::bili_download

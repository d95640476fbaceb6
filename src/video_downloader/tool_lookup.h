// Where downloads go and where the downloader tool is: built afresh by every
// generic command, so each one sees the disk as it is at its start.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "video_downloader/task_table.h"

namespace velmora::video_downloader {

struct VideoDownloader {
  std::filesystem::path downloads_dir;
  std::filesystem::path ytdlp_path;
  std::shared_ptr<TaskTable> tasks;
};

// Makes sure the downloads folder exists (a failure is left to later file work);
// the first use after a start clears what a killed program's downloads left.
VideoDownloader create_video_downloader();

// "yt-dlp.exe" on Windows, "yt-dlp" elsewhere.
const char* tool_file_name();
// The installed copy: <data>/Velmora/<tool file name>.
std::filesystem::path installed_tool_path();
// The installed copy (whatever stands there), then <data>/Velmora/bin, then PATH;
// the bare name when none exists. Never the working folder: a file dropped there
// must not run as the tool.
std::filesystem::path find_ytdlp();

// The ffmpeg the tool merges and remuxes with, when there is one.
std::optional<std::filesystem::path> find_ffmpeg();

// A file-name stem: control characters gone (those that part words become a
// blank), then the first 100 characters, the nine characters file systems refuse
// replaced by "_", cut to 200 bytes between two characters, white space trimmed.
std::string sanitize_title(std::string_view title);

}  // namespace velmora::video_downloader

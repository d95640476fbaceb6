// Where one download's tool writes: a folder of its own in the downloads folder's
// ".yt-dlp-partial". The tool's partial files (".part", ".ytdl", the ".fNNN."
// streams before their merge) never take a name among the finished downloads, and
// they go with the folder when the run ends, however it ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/result.h"

namespace velmora::video_downloader {

class WorkFolder {
 public:
  // A new, empty folder. What a program that ended before its downloads did left
  // in ".yt-dlp-partial" is removed first (once a process, before any run of it
  // has a folder there).
  static Result<WorkFolder> create(const std::filesystem::path& downloads_dir);
  ~WorkFolder();  // removes the folder and everything in it
  WorkFolder(WorkFolder&& other) noexcept;
  WorkFolder& operator=(WorkFolder&&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Bytes of the files in it: what the tool has written so far.
  std::uint64_t written() const;
  // The finished file "<stem>.<ext>": a regular file, no further dot-separated part
  // (not "<stem>.mp4.part", not "<stem>.f137.mp4").
  std::optional<std::filesystem::path> finished_file(const std::string& stem) const;

 private:
  explicit WorkFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// Removes ".yt-dlp-partial" of the downloads folder when this process has not yet
// used it. Every generic command calls it, so the first use of the downloader after
// a start clears what a killed program left.
void sweep_partial_downloads(const std::filesystem::path& downloads_dir);

}  // namespace velmora::video_downloader

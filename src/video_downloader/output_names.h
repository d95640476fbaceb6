// The file names that downloads write into the downloads folder. The tool skips a
// download whose file already exists ("has already been downloaded"), so a second
// video of the same title would end as the first one's file: each run takes a name
// of its own and gives it back when it ends.
#pragma once

#include <filesystem>
#include <string>

namespace velmora::video_downloader {

class OutputName {
 public:
  // The first of "<title>", "<title> (2)", "<title> (3)", … that no running
  // download holds and no entry of the folder has: neither as its whole name nor
  // before a dot (the tool's "<stem>.mp4", "<stem>.mp4.part", "<stem>.f137.mp4").
  // An empty title is named "未知视频", like a video whose title the tool did not
  // give.
  static OutputName claim(const std::filesystem::path& folder, const std::string& safe_title);
  ~OutputName();
  OutputName(OutputName&& other) noexcept;
  OutputName& operator=(OutputName&&) = delete;

  const std::string& stem() const { return stem_; }
  // Removes what the tool wrote under this name ("<stem>.*": the file, its
  // ".part", ".ytdl" and fragments): nothing of an unfinished download stays.
  void remove_written() const;

 private:
  OutputName(std::filesystem::path folder, std::string stem);
  std::filesystem::path folder_;
  std::string stem_;
};

}  // namespace velmora::video_downloader

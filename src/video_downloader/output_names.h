// The file names that downloads take in the downloads folder. A run holds its name
// from the start, so that two videos of one title never end as one file, and gives
// it back when it ends.
#pragma once

#include <filesystem>
#include <string>

#include "platform/result.h"

namespace velmora::video_downloader {

class OutputName {
 public:
  // The first of "<title>", "<title> (2)", "<title> (3)", … that no running
  // download holds and no entry of the folder has, neither as its whole name nor
  // before a dot ("<stem>.mp4", "<stem>.webm"). A title that would give a hidden
  // name or none (".", "..", ".name", "") is made visible first; nothing left of
  // it is named "未知视频", like a video whose title the tool did not give.
  static OutputName claim(const std::filesystem::path& folder, const std::string& safe_title);
  ~OutputName();
  OutputName(OutputName&& other) noexcept;
  OutputName& operator=(OutputName&&) = delete;

  const std::string& stem() const { return stem_; }
  // Moves the finished file into the folder as "<stem><its extension>", never over
  // another entry: when one of that name came meanwhile, the next free name is
  // taken. The path it now has.
  Result<std::filesystem::path> place(const std::filesystem::path& file);

 private:
  OutputName(std::filesystem::path folder, std::string base, std::string stem);
  std::filesystem::path folder_;
  std::string base_;
  std::string stem_;
};

}  // namespace velmora::video_downloader

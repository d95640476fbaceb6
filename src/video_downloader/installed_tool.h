// The copy of the tool this program installed runs only as it was installed: a
// regular file of this user's that nobody else may write, no link, with the
// checksum that passed the maker's signature at its installation. The record of
// that checksum, and of the version the tool gave, lies beside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"
#include "platform/result.h"

namespace velmora::video_downloader {

struct InstallRecord {
  std::string sha256;   // lower-case hex
  std::string version;  // what the tool said to "--version"; empty when it said nothing
};

// "<data>/Velmora/yt-dlp.install.json".
std::filesystem::path install_record_path();
// The record, when one of this user's alone stands there; else why not, e.g.
// "没有安装时的校验记录（由旧版本安装）".
Result<InstallRecord> read_install_record();
// Replaces the record whole, readable by this user alone.
Status write_install_record(const InstallRecord& record);

// A run of the installed copy runs the file checked just now through the file held
// open, or is refused (and logged) with the page's sentence:
// "已安装的 yt-dlp 未通过检查（文件可被其他用户修改），为安全起见不会运行它".
// Runs of any other tool (one on PATH) are the user's and stay as they are.
void hold_installed_tool(process::Command& command);

// A release's version ("2023.03.04", "2023.03.04.1") as its numbers; none for any
// other text.
std::optional<std::vector<std::uint64_t>> release_version(std::string_view text);

}  // namespace velmora::video_downloader

// Probing the downloader tool and installing it from the mirrors or the release
// host, with progress reported through "ytdlp-download-progress".
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "framework/framework.h"
#include "platform/result.h"
#include "video_downloader/release_check.h"

namespace velmora::video_downloader {

using ProgressReporter = std::function<void(double progress, const std::string& message)>;

// Emits "ytdlp-download-progress" {"message", "progress"} to every window.
void emit_ytdlp_progress(fw::App& app, double progress, const std::string& message);
ProgressReporter progress_reporter(fw::App& app);

struct ToolVersion {
  enum class Outcome { NotStarted, Failed, Version } outcome;
  std::string text;  // the system's error (NotStarted) or the trimmed version
};
// Runs the tool with "--version".
ToolVersion query_tool_version(const std::filesystem::path& tool);

// The sources, tried in order: each mirror prefix followed by the release URL of
// the tool, then the release URL itself.
std::vector<std::string> ytdlp_download_sources();

// What one download of the tool may bring: the page states the tool's size as
// about 10 MB; the release grows, but a host sending over six times that is not
// sending the tool, and an endless answer must not fill the disk.
inline constexpr std::uint64_t kMaxToolBytes = 64ull * 1024 * 1024;

// One transfer into a temporary file beside target, verified and only then moved
// onto target (and made executable). Nothing is left at target on failure, nor of
// the temporary file. An answer over max_bytes is refused by its length, or
// stopped as it passes the limit; a transfer that stalls is given up (pace).
Status download_from_source(const std::string& url, const std::filesystem::path& target,
                            ReleaseReference& reference, const ProgressReporter& report,
                            const TransferPace& pace = {}, std::uint64_t max_bytes = kMaxToolBytes);

// Installs the tool at installed_tool_path(); one installation at a time.
Status install_ytdlp(const ProgressReporter& report);

// The three commands' bodies; each answers the version text or the error text.
Result<std::string> check_ytdlp(const ProgressReporter& report);
Result<std::string> download_ytdlp(const ProgressReporter& report);
Result<std::string> check_ytdlp_exists();

}  // namespace velmora::video_downloader

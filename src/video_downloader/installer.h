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
#include "video_downloader/installed_tool.h"
#include "video_downloader/release_check.h"

namespace velmora::video_downloader {

using ProgressReporter = std::function<void(double progress, const std::string& message)>;

// Emits "ytdlp-download-progress" {"message", "progress"} to every window.
void emit_ytdlp_progress(fw::App& app, double progress, const std::string& message);
ProgressReporter progress_reporter(fw::App& app);

// The sources, tried in order: each mirror prefix followed by the release URL of
// the tool, then the release URL itself.
std::vector<std::string> ytdlp_download_sources();

// What one download of the tool may bring: the page states the tool's size as
// about 10 MB; the release grows, but a host sending over six times that is not
// sending the tool, and an endless answer must not fill the disk.
inline constexpr std::uint64_t kMaxToolBytes = 64ull * 1024 * 1024;

// One transfer into a temporary file beside target, verified and only then moved
// onto target (and made executable): its checksum is the one the signed list gives,
// and the version it says is not older than the one recorded at the installation
// before (the tool's own word: the release's address is not signed, the file is).
// Answers what to record of it. Nothing is left at target on failure, nor of the
// temporary file. An answer over max_bytes is refused by its length, or stopped as
// it passes the limit; a transfer that stalls is given up (pace).
Result<InstallRecord> download_from_source(const std::string& url, const std::filesystem::path& target,
                                           ReleaseReference& reference, const ProgressReporter& report,
                                           const TransferPace& pace = {},
                                           std::uint64_t max_bytes = kMaxToolBytes);

// Installs the tool at installed_tool_path() with its record beside it; one
// installation at a time.
Status install_ytdlp(const ProgressReporter& report);

// The three commands' bodies; each answers the version text or the error text. An
// installed copy that may not run is what check_ytdlp_exists answers (the page
// offers the installation again), and check_ytdlp installs it again.
Result<std::string> check_ytdlp(const ProgressReporter& report);
Result<std::string> download_ytdlp(const ProgressReporter& report);
Result<std::string> check_ytdlp_exists();

}  // namespace velmora::video_downloader

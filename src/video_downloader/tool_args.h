// What every run of the downloader tool shares: its user configuration ignored, the
// address last behind the end of options, and the limits that fit each kind of run.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/user_agent.h"  // BROWSER_USER_AGENT, presented with --user-agent

namespace velmora::video_downloader {

inline constexpr const char* kAcceptLanguageHeader = "Accept-Language:zh-CN,zh;q=0.9,en;q=0.8";
// A page holding several videos is a list to the tool, which would print and fetch
// them all: every run takes the first.
inline constexpr const char* kFirstVideoOnly[] = {"--playlist-items", "1"};

// How long each kind of run may take (tests shorten them).
struct ToolTimes {
  // "--version": the Windows build unpacks itself at every start, which a slow disk
  // and a virus scanner can stretch to seconds.
  std::chrono::milliseconds version{std::chrono::seconds(30)};
  std::chrono::milliseconds reading{std::chrono::seconds(120)};  // a video's description or title
  // A download that neither prints nor writes anything for so long is stuck.
  std::chrono::milliseconds stall{std::chrono::seconds(300)};
  // Without a progress line for so long the task's speed says it waits for data.
  std::chrono::milliseconds quiet{std::chrono::seconds(5)};
};
ToolTimes& tool_times();

// A video page's description is typically under 2 MiB.
inline constexpr std::size_t kDescriptionLimit = std::size_t(32) << 20;
// A version, a title, an error report.
inline constexpr std::size_t kShortOutputLimit = std::size_t(1) << 20;
// One progress line (a "Destination:" line carries a whole path).
inline constexpr std::size_t kLineLimit = std::size_t(64) << 10;

// The tool run with args; "--ignore-config" comes first, so that nothing of the
// user's own settings ("--print title", "-s", "--download-archive") changes what
// a run does. The installed copy runs only as it was installed (installed_tool.h).
process::Command tool_command(const std::filesystem::path& tool, std::vector<std::string> args,
                              process::Limits limits);
// A run about an address: the address last, behind the end of options, so that an
// address beginning with "-" is never read as one.
process::Command tool_command(const std::filesystem::path& tool, std::vector<std::string> args,
                              const std::string& url, process::Limits limits);

// Reading a video (its description, its title): the time limit of reading, each
// stream at most max_output.
process::Limits reading_limits(std::size_t max_output);

}  // namespace velmora::video_downloader

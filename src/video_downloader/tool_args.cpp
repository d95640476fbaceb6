/*
 * Builds the commands and limits for running the tool. The address overload appends its two
 * arguments, then hands on to the other, so every command made here passes through the same steps.
 */
#include "video_downloader/tool_args.h"

#include <utility>

#include "video_downloader/installed_tool.h"

namespace velmora::video_downloader {

// Shared and returned by reference: a change affects limits built afterwards, not commands already
// made.
ToolTimes& tool_times() {
  static ToolTimes times;
  return times;
}

process::Command tool_command(const std::filesystem::path& tool, std::vector<std::string> args,
                              process::Limits limits) {
  args.insert(args.begin(), "--ignore-config");
  process::Command command{tool, std::move(args)};
  command.limits = std::move(limits);
  hold_installed_tool(command);
  return command;
}

process::Command tool_command(const std::filesystem::path& tool, std::vector<std::string> args,
                              const std::string& url, process::Limits limits) {
  args.push_back("--");
  args.push_back(url);
  return tool_command(tool, std::move(args), std::move(limits));
}

process::Limits reading_limits(std::size_t max_output) {
  process::Limits limits;
  limits.deadline = tool_times().reading;
  limits.max_output = max_output;
  // As large as the whole output, so a single long line may use up the entire allowance.
  limits.max_line = max_output;
  return limits;
}

}  // namespace velmora::video_downloader

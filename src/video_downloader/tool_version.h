// The tool's "--version" run, the probe behind every tool check.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/held_file.h"

namespace velmora::video_downloader {

struct ToolVersion {
  enum class Outcome { NotStarted, Refused, Failed, Version } outcome;
  // The system's error (NotStarted), why the installed copy may not run (Refused),
  // or the trimmed version.
  std::string text;
};

// Runs the tool with "--version" within the version time limit; the installed copy
// only as it was installed. A call while the same file's run is still going joins
// that run instead of starting another: a page reloaded again and again while the
// tool hangs starts one process, not one a load. A file replaced meanwhile (a new
// installation) gets a run of its own.
ToolVersion query_tool_version(const std::filesystem::path& tool);
// The same for a tool held open (a download checked before it is installed).
ToolVersion query_tool_version(const std::filesystem::path& tool, std::shared_ptr<const HeldFile> file);

}  // namespace velmora::video_downloader

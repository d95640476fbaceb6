// The tool's "--version" run, the probe behind every tool check.
#pragma once

#include <filesystem>

#include "platform/process.h"
#include "platform/result.h"

namespace velmora::video_downloader {

// Runs the tool with "--version" within the version time limit. A call while the
// same file's run is still going joins that run instead of starting another: a page
// reloaded again and again while the tool hangs starts one process, not one a load.
// A file replaced meanwhile (a new installation) gets a run of its own.
Result<process::Output> run_tool_version(const std::filesystem::path& tool);

}  // namespace velmora::video_downloader

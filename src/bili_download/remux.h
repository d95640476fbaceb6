// Turning the downloaded DASH video stream into an .mp4 with ffmpeg (the video
// track copied, no audio), or copying the stream when ffmpeg is missing or fails.
#pragma once

#include <filesystem>

#include "bili_download/task_table.h"
#include "platform/result.h"

namespace velmora::bili_download {

// Writes output from source. A stop of the run kills ffmpeg ("已取消").
Status remux_with_ffmpeg(const std::filesystem::path& source, const std::filesystem::path& output,
                         RunControl& run);

}  // namespace velmora::bili_download

// The generic video download's rows of the command table.
#pragma once

#include "core/ipc/command_table.h"

namespace velmora::video_downloader {

void add_video_downloader_commands(ipc::CommandTable& table);

}  // namespace velmora::video_downloader

// Making a downloaded video the wallpaper: config.json rewritten as a "custom"
// wallpaper on the file, then "config-changed" to every window.
#pragma once

#include <filesystem>
#include <string>

#include "framework/framework.h"
#include "core/config/app_state.h"
#include "platform/result.h"

namespace velmora::bili_download {

// Only a file inside the downloads folder is accepted. Holds the configuration
// lock from before the load until after the event.
Status set_bili_video_as_wallpaper(fw::App& app, config::AppState& state,
                                   const std::string& file_path,
                                   const std::filesystem::path& downloads_dir);

}  // namespace velmora::bili_download

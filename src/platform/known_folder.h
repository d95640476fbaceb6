// The roaming application-data folder and the program's folders in it.
#pragma once

#include <filesystem>

namespace velmora::known_folder {

// Windows: FOLDERID_RoamingAppData. Linux: $XDG_CONFIG_HOME, else ~/.config.
// "." when neither resolves.
std::filesystem::path roaming_app_data();

// "<data>/Velmora": login state, downloads, the installed downloader, endpoints.json.
std::filesystem::path velmora_dir();
// "<data>/VelmoraDesktop": config.json.
std::filesystem::path config_dir();

}  // namespace velmora::known_folder

// The roaming application-data folder and the program's folders in it.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace velmora::known_folder {

// Windows: FOLDERID_RoamingAppData. Linux: $XDG_CONFIG_HOME, else ~/.config.
// "." when neither resolves.
std::filesystem::path roaming_app_data();

// "<data>/Velmora": login state, downloads, the installed downloader, endpoints.json.
std::filesystem::path velmora_dir();
// "<data>/VelmoraDesktop": config.json.
std::filesystem::path config_dir();

// The user's folders by name, for the pages' path built-ins: "Home", "Config",
// "Data", "LocalData", "Cache", "Runtime", "Temp", "Executable" (the program's
// own folder), "Font", "Audio", "Desktop", "Document", "Download", "Picture",
// "Public", "Template", "Video". Linux: the XDG base folders and the user's
// folders in user-dirs.dirs; Windows: the known folders. None for an unknown
// name or a folder the system does not have.
std::optional<std::filesystem::path> user_folder(std::string_view name);

}  // namespace velmora::known_folder

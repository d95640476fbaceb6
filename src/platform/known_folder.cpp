#include "platform/known_folder.h"

#include <cstdlib>

#ifdef _WIN32
#include <shlobj.h>
#include <windows.h>
#endif

namespace velmora::known_folder {

std::filesystem::path roaming_app_data() {
#ifdef _WIN32
  PWSTR raw = nullptr;
  std::filesystem::path out = ".";
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &raw)) && raw) {
    out = std::filesystem::path(raw);
  }
  if (raw) CoTaskMemFree(raw);
  return out;
#else
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return xdg;
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::filesystem::path(home) / ".config";
  }
  return ".";
#endif
}

std::filesystem::path velmora_dir() { return roaming_app_data() / "Velmora"; }
std::filesystem::path config_dir() { return roaming_app_data() / "VelmoraDesktop"; }

}  // namespace velmora::known_folder

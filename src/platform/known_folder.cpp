/*
 * Maps folder names to paths, through the shell's known folders on Windows and through environment
 * variables and user-dirs.dirs elsewhere. user_folder settles the names common to both platforms
 * first, then takes the rest from the platform's own table or tests. Its helpers answer nullopt
 * when a folder cannot be resolved, whereas roaming_app_data falls back to ".", so velmora_dir and
 * config_dir still yield a path. No folder is created here.
 */
#include "platform/known_folder.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <system_error>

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
  // The shell allocates this string and leaves the freeing to the caller, also after a failed
  // call; out holds its own copy by now.
  if (raw) CoTaskMemFree(raw);
  return out;
#else
  // Only an absolute value counts: "conf" falls through to HOME, which here merely has to be
  // non-empty.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return xdg;
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::filesystem::path(home) / ".config";
  }
  return ".";
#endif
}

namespace {

std::optional<std::filesystem::path> program_folder() {
  std::error_code ec;
#ifdef _WIN32
  wchar_t buffer[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  // A return equal to the buffer size means the path was cut off, so no folder is answered rather
  // than a wrong one.
  if (n == 0 || n == MAX_PATH) return std::nullopt;
  return std::filesystem::path(std::wstring(buffer, n)).parent_path();
#else
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return self.parent_path();
#endif
}

#ifdef _WIN32
std::optional<std::filesystem::path> known(const KNOWNFOLDERID& id) {
  PWSTR raw = nullptr;
  std::optional<std::filesystem::path> out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &raw)) && raw) out = std::filesystem::path(raw);
  if (raw) CoTaskMemFree(raw);
  return out;
}
#else
std::optional<std::filesystem::path> home() {
  const char* h = std::getenv("HOME");
  if (!h || *h != '/') return std::nullopt;
  return std::filesystem::path(h);
}

// An XDG base folder: the variable when it holds an absolute path, else beneath home.
std::optional<std::filesystem::path> xdg(const char* variable, const char* beneath_home) {
  if (const char* v = std::getenv(variable); v && *v == '/') return std::filesystem::path(v);
  // A null beneath_home marks a folder without a fallback, as for XDG_RUNTIME_DIR.
  if (!beneath_home) return std::nullopt;
  auto h = home();
  if (!h) return std::nullopt;
  return *h / beneath_home;
}

// A user folder of user-dirs.dirs ("XDG_MUSIC_DIR=\"$HOME/Music\""), none when the
// file does not name it.
std::optional<std::filesystem::path> user_dir(const std::string& key) {
  auto config = xdg("XDG_CONFIG_HOME", ".config");
  auto h = home();
  if (!config || !h) return std::nullopt;
  std::ifstream in(*config / "user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    // The prefix test comes first, so back() never sees an empty line.
    if (line.rfind(key + "=\"", 0) != 0 || line.back() != '"') continue;
    std::string value = line.substr(key.size() + 2, line.size() - key.size() - 3);
    // relative_path strips the leading slash of "/Music"; joining an absolute path would replace
    // the home folder instead of extending it.
    if (value.rfind("$HOME", 0) == 0) return *h / std::filesystem::path(value.substr(5)).relative_path();
    if (!value.empty() && value.front() == '/') return std::filesystem::path(value);
  }
  return std::nullopt;
}
#endif

}  // namespace

std::optional<std::filesystem::path> user_folder(std::string_view name) {
  if (name == "Executable") return program_folder();
  if (name == "Temp") {
    // With an error code, a missing temporary folder becomes nullopt instead of an exception.
    std::error_code ec;
    auto temp = std::filesystem::temp_directory_path(ec);
    if (ec) return std::nullopt;
    return temp;
  }
#ifdef _WIN32
  // Several names share a folder, and "Runtime" has no entry, so on Windows it ends as nullopt.
  static const std::map<std::string_view, const KNOWNFOLDERID*> folders = {
      {"Home", &FOLDERID_Profile},         {"Config", &FOLDERID_RoamingAppData},
      {"Data", &FOLDERID_RoamingAppData},  {"LocalData", &FOLDERID_LocalAppData},
      {"Cache", &FOLDERID_LocalAppData},   {"Font", &FOLDERID_Fonts},
      {"Audio", &FOLDERID_Music},          {"Desktop", &FOLDERID_Desktop},
      {"Document", &FOLDERID_Documents},   {"Download", &FOLDERID_Downloads},
      {"Picture", &FOLDERID_Pictures},     {"Public", &FOLDERID_Public},
      {"Template", &FOLDERID_Templates},   {"Video", &FOLDERID_Videos},
  };
  auto it = folders.find(name);
  if (it == folders.end()) return std::nullopt;
  return known(*it->second);
#else
  if (name == "Home") return home();
  if (name == "Config") return xdg("XDG_CONFIG_HOME", ".config");
  if (name == "Data" || name == "LocalData") return xdg("XDG_DATA_HOME", ".local/share");
  if (name == "Cache") return xdg("XDG_CACHE_HOME", ".cache");
  if (name == "Runtime") return xdg("XDG_RUNTIME_DIR", nullptr);
  if (name == "Font") {
    auto data = xdg("XDG_DATA_HOME", ".local/share");
    if (!data) return std::nullopt;
    return *data / "fonts";
  }
  static const std::map<std::string_view, std::string> user_dirs = {
      {"Audio", "XDG_MUSIC_DIR"},          {"Desktop", "XDG_DESKTOP_DIR"},
      {"Document", "XDG_DOCUMENTS_DIR"},   {"Download", "XDG_DOWNLOAD_DIR"},
      {"Picture", "XDG_PICTURES_DIR"},     {"Public", "XDG_PUBLICSHARE_DIR"},
      {"Template", "XDG_TEMPLATES_DIR"},   {"Video", "XDG_VIDEOS_DIR"},
  };
  auto it = user_dirs.find(name);
  if (it == user_dirs.end()) return std::nullopt;
  return user_dir(it->second);
#endif
}

std::filesystem::path velmora_dir() { return roaming_app_data() / "Velmora"; }
std::filesystem::path config_dir() { return roaming_app_data() / "VelmoraDesktop"; }

}  // namespace velmora::known_folder

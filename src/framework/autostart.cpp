/*
 * Turns the program's start-up entry on and off and reports whether it exists, with one
 * implementation over the Windows registry and one over a desktop entry file, chosen at compile
 * time. In both, enable quotes the program and each argument into one command line and replaces an
 * earlier entry, while disable counts an absent entry as success. Nothing is kept in memory:
 * is_enabled asks the system each time and looks only for the entry's presence, not at which
 * program it starts.
 */
#include "framework/autostart.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cctype>
#include <fstream>
#include <system_error>

#include "platform/known_folder.h"

namespace velmora::fw::autostart {

#ifdef _WIN32
namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kValueName = L"Velmora";

// One argument of a command line as the C runtime splits it again.
std::wstring quoted(const std::wstring& arg) {
  // An empty argument must be quoted or it would vanish from the line. Backslashes alone need no
  // quotes, being literal unless a quote follows.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    // A run of backslashes is held back until the next character shows how to write it: doubled
    // plus one before a quote, unchanged before anything else. One backslash and a quote thus
    // become three backslashes and a quote.
    out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    out.push_back(c);
  }
  out.append(slashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

std::wstring widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  // The first call only measures. The length is passed explicitly, so n counts no terminator;
  // empty text returned earlier because the call fails on a zero length.
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string failure(const char* what, LSTATUS code) {
  return std::string(what) + " the autostart entry failed (error " + std::to_string(code) + ")";
}

}  // namespace

std::filesystem::path current_executable() {
  std::wstring buffer(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  // A result that fills the buffer means the path was cut off. The empty path returned then makes
  // enable refuse instead of registering a wrong program.
  if (n == 0 || n >= buffer.size()) return {};
  buffer.resize(n);
  return std::filesystem::path(buffer);
}

Status enable(const std::filesystem::path& program, const std::vector<std::string>& args) {
  if (program.empty()) return err("cannot find the program's own path for the autostart entry");
  std::wstring line = quoted(program.wstring());
  for (const auto& arg : args) line += L" " + quoted(widen(arg));
  // The size is in bytes and includes the terminator: a line of 10 characters is passed as 22.
  LSTATUS rc = RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, kValueName, REG_SZ, line.c_str(),
                               static_cast<DWORD>((line.size() + 1) * sizeof(wchar_t)));
  if (rc != ERROR_SUCCESS) return err(failure("writing", rc));
  return {};
}

Status disable() {
  LSTATUS rc = RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kValueName);
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return err(failure("removing", rc));
  return {};
}

Result<bool> is_enabled() {
  // With no buffers given, this checks only that the value exists and is a string; a value of
  // another type comes back as an error, not as false.
  LSTATUS rc = RegGetValueW(HKEY_CURRENT_USER, kRunKey, kValueName, RRF_RT_REG_SZ, nullptr, nullptr, nullptr);
  if (rc == ERROR_SUCCESS) return true;
  if (rc == ERROR_FILE_NOT_FOUND) return false;
  return err(failure("reading", rc));
}

#else
namespace {

constexpr const char* kEntryName = "velmora-desktop.desktop";

// One argument of an Exec key: quoted when it holds anything but plain characters,
// with the quoting escapes, then the general string escape of desktop entries.
std::string exec_argument(const std::string& arg) {
  // An empty argument is not plain, so it is written as a pair of quotes and keeps its place.
  bool plain = !arg.empty();
  for (unsigned char c : arg) {
    if (!(std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '/' || c == '=' ||
          c == ',' || c == ':' || c == '+' || c == '@')) {
      plain = false;
    }
  }
  std::string out;
  if (plain) return arg;
  out.push_back('"');
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$') {
      // Quoting asks for one backslash before these characters, and the string escape doubles it:
      // $5 is written as "\\$5".
      out += '\\';
      out += '\\';
      out.push_back(c);
    } else if (c == '\\') {
      // Both layers double a backslash, so one becomes four in the file.
      out += "\\\\\\\\";
    } else if (c == '%') {
      // A single percent sign would start a field code such as %f.
      out += "%%";
    } else if (c == '\n') {
      // A raw line break would end the Exec line early.
      out += "\\n";
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace

std::filesystem::path entry_path() {
  return known_folder::roaming_app_data() / "autostart" / kEntryName;
}

std::filesystem::path current_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

std::string exec_line(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::string line = exec_argument(program.string());
  for (const auto& arg : args) line += " " + exec_argument(arg);
  return line;
}

Status enable(const std::filesystem::path& program, const std::vector<std::string>& args) {
  if (program.empty()) return err("cannot find the program's own path for the autostart entry");
  auto path = entry_path();
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return err("failed to create " + path.parent_path().string() + ": " + ec.message());
  std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Version=1.0\n"
      "Name=Velmora\n"
      "Comment=Velmora Desktop\n"
      "Exec=" +
      exec_line(program, args) +
      "\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n";
  // Written beside the entry and renamed over it, so a reader never sees half a file.
  auto temp = path;
  // The process id keeps two running instances from writing the same temporary file.
  temp += ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing brings a late write error, such as a full disk, into the stream state before the
    // rename; a failed open shows up in the same test.
    out.flush();
    if (!out) {
      out.close();
      std::filesystem::remove(temp, ec);
      return err("failed to write " + path.string());
    }
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    // A separate code keeps the rename's error in ec for the message below.
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return err("failed to write " + path.string() + ": " + ec.message());
  }
  return {};
}

Status disable() {
  std::error_code ec;
  // Removing a missing file sets no error, so disabling twice succeeds.
  std::filesystem::remove(entry_path(), ec);
  if (ec) return err("failed to remove " + entry_path().string() + ": " + ec.message());
  return {};
}

Result<bool> is_enabled() {
  std::error_code ec;
  bool exists = std::filesystem::is_regular_file(entry_path(), ec);
  // A missing file or folder may set ec as well, but it means not enabled rather than a failed
  // check.
  if (ec && ec != std::errc::no_such_file_or_directory) {
    return err("failed to read " + entry_path().string() + ": " + ec.message());
  }
  return exists;
}

#endif

}  // namespace velmora::fw::autostart

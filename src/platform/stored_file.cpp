/*
 * Finds out whether a path is occupied by a pipe, socket or device, and renames such an occupant
 * to a free ".corrupt" name. The type check supplies the reason that ends up in the log line of
 * the rename. Between the rename helper and its retry loop, errno is the only channel: EEXIST asks
 * for the next name, any other value ends the attempts.
 */
#include "platform/stored_file.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/log.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#endif

namespace velmora::stored_file {
namespace {

// A rename that never replaces what is already at `to`; errno tells why it failed.
bool rename_new(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef _WIN32
  if (MoveFileExW(from.c_str(), to.c_str(), 0)) return true;
  // Both Windows codes for a taken name become EEXIST, the one value set_aside retries on; every
  // other failure is reported as EIO.
  errno = GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS ? EEXIST : EIO;
  return false;
#else
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL) return false;
  // A file system without the flag: look first.
  struct stat st {};
  // lstat does not follow links, so even a dangling link at the target counts as taken.
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
#endif
}

}  // namespace

std::optional<std::string> not_a_file(const std::filesystem::path& path) {
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  if (ec) return std::nullopt;
  switch (status.type()) {
    case std::filesystem::file_type::fifo:
    case std::filesystem::file_type::socket:
    case std::filesystem::file_type::block:
    case std::filesystem::file_type::character:
      return "不是普通文件";
    default:
      return std::nullopt;
  }
}

void set_aside(const std::filesystem::path& path, std::string_view what, std::string_view reason) {
  std::string said = std::string(what) + "无法使用（" + std::string(reason) + "），";
  // For "a.json" the names tried are "a.json.corrupt", "a.json.corrupt.2" and so on up to
  // "a.json.corrupt.100".
  for (int n = 1; n <= 100; ++n) {
    std::filesystem::path aside = path;
    aside += n == 1 ? std::string(".corrupt") : ".corrupt." + std::to_string(n);
    if (rename_new(path, aside)) {
      log::line(said + "已移至: " + aside.string());
      return;
    }
    if (errno != EEXIST) break;
  }
  log::line(said + "无法移开: " + std::strerror(errno));
}

bool set_aside_if_not_a_file(const std::filesystem::path& path, std::string_view what) {
  auto reason = not_a_file(path);
  if (!reason) return false;
  set_aside(path, what, *reason);
  return true;
}

}  // namespace velmora::stored_file

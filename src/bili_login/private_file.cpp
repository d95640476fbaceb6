/*
 * Writes files by way of a temporary neighbour that is renamed over the target, and prepares the
 * folder that holds them. The POSIX and Windows branches share the two entry points but not their
 * means of keeping other users out.
 */
#include "bili_login/private_file.h"

#include <cerrno>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <fstream>
#include <random>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace velmora::bili_login {
namespace {

std::string os_error(int code) {
  return std::generic_category().message(code) + " (os error " + std::to_string(code) + ")";
}

}  // namespace

Status make_private_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return err(ec.message());
#ifndef _WIN32
  // create_directories leaves an existing folder's mode alone, so the mode is set outright, to
  // 0700, on every call.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, ec);
  if (ec) return err(ec.message());
#endif
  return {};
}

#ifdef _WIN32

Status write_private_file(const std::filesystem::path& path, std::string_view bytes) {
  // The user's profile folder already keeps other users out on Windows.
  std::random_device random;
  auto temp = path;
  temp += ".tmp-" + std::to_string(random());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Buffered bytes may fail only when flushed, so the stream is tested after this.
    out.flush();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      return err("write failed");
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return err(ec.message());
  }
  return {};
}

#else

Status write_private_file(const std::filesystem::path& path, std::string_view bytes) {
  // mkostemp overwrites the six X's in place, so temp then holds the real name used by rename and
  // unlink.
  std::string temp = path.string() + ".tmp-XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return err(os_error(errno));
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  int failure = 0;
  // write may take fewer bytes than asked: of 10 bytes, 6 taken leaves 4 for the next round. Empty
  // input skips the loop and gives an empty file.
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = errno;
      break;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the new name on
  // incomplete contents.
  if (!failure && ::fsync(fd) != 0) failure = errno;
  // Runs after a failure too, to release the descriptor; the first error is the one kept.
  if (::close(fd) != 0 && !failure) failure = errno;
  if (!failure && ::rename(temp.c_str(), path.c_str()) != 0) failure = errno;
  if (failure) {
    ::unlink(temp.c_str());
    return err(os_error(failure));
  }
  return {};
}

#endif

}  // namespace velmora::bili_login

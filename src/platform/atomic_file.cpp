/*
 * Replaces a file by filling a sibling temporary file and renaming it over the target, with one
 * branch for Windows streams and one for POSIX descriptors. The sibling matters: a rename can swap
 * the name in one step only within one file system. The two writers and remove_leftovers share the
 * pattern ".tmp-" plus digits and hyphens, so a change to it has to be made in all three places.
 */
#include "platform/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include "platform/os_error.h"

#ifdef _WIN32
#include <fstream>
#include <random>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velmora::atomic_file {

#ifdef _WIN32

Status write(const std::filesystem::path& path, std::string_view bytes, Access) {
  // The user's profile folder already keeps other users out on Windows.
  std::random_device random;
  auto temp = path;
  temp += ".tmp-" + std::to_string(random());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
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

namespace {

// A new file beside path that nobody else holds: O_EXCL neither reuses a
// leftover of a crashed run nor follows a link planted under the name.
int create_temp(const std::filesystem::path& path, mode_t mode, std::string& temp) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0;; ++attempt) {
    temp = path.string() + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    // Only a taken name is worth another try, up to 100 in all; the caller reads errno, so nothing
    // may touch it after open.
    if (fd >= 0 || errno != EEXIST || attempt == 99) return fd;
  }
}

}  // namespace

Status write(const std::filesystem::path& path, std::string_view bytes, Access access) {
  std::string temp;
  int fd = create_temp(path, access == Access::OwnerOnly ? 0600 : 0666, temp);
  if (fd < 0) return err(os_error_text(errno));
  // Holds the first errno, since close and unlink may overwrite it; the rename runs only while it
  // is 0.
  int failure = 0;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Without the flush, a crash could leave the new name on a file whose bytes never reached the
  // disk.
  if (!failure && ::fsync(fd) != 0) failure = errno;
  if (::close(fd) != 0 && !failure) failure = errno;
  if (!failure && ::rename(temp.c_str(), path.c_str()) != 0) failure = errno;
  if (failure) {
    ::unlink(temp.c_str());
    return err(os_error_text(failure));
  }
  return {};
}

#endif

void remove_leftovers(const std::filesystem::path& path) {
  const std::string prefix = path.filename().string() + ".tmp-";
  std::error_code ec;
  std::filesystem::directory_iterator it(path.parent_path(), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    // For "a.json", "a.json.tmp-12-3" goes while "a.json.tmp-old" stays.
    if (name.find_first_not_of("0123456789-", prefix.size()) != std::string::npos) continue;
    std::error_code kind;
    // is_directory follows links, so the second test lets a link to a folder be removed as the
    // link it is.
    if (it->is_directory(kind) && !it->is_symlink(kind)) continue;
    std::error_code ignored;
    std::filesystem::remove(it->path(), ignored);
  }
}

}  // namespace velmora::atomic_file

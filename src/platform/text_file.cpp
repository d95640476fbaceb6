/*
 * Reads a file into a string up to a byte limit, and for text also checks the encoding. Both
 * public functions go through read_at_most, which has one version for Windows and one for POSIX
 * systems. The POSIX version checks the kind of file twice, by path before opening and by
 * descriptor after it, because the path may point to something else by then.
 */
#include "platform/text_file.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/os_error.h"
#include "platform/stored_file.h"
#include "platform/utf8.h"

#ifdef _WIN32
#include <cstdio>
#include <memory>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velmora::text_file {
namespace {

constexpr const char* kNotAFile = "Not a regular file";

#ifdef _WIN32

Result<std::string> read_at_most(const std::filesystem::path& path, std::size_t at_most) {
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file(_wfopen(path.c_str(), L"rb"), &std::fclose);
  if (!file) return err(os_error_text(errno));
  std::string text;
  char buffer[65536];
  while (text.size() < at_most) {
    // The request shrinks to what is still allowed: with at_most 100000 the first call asks for
    // 65536 bytes, and after a full read the next asks for 34464.
    std::size_t n = std::fread(buffer, 1, std::min(sizeof buffer, at_most - text.size()), file.get());
    text.append(buffer, n);
    if (n == 0) {
      // fread returns 0 both at the end and on an error; only ferror tells them apart.
      if (std::ferror(file.get())) return err(os_error_text(errno));
      break;
    }
  }
  return text;
}

#else

Result<std::string> read_at_most(const std::filesystem::path& path, std::size_t at_most) {
  // Looked at before it is opened: opening a device can do something by itself.
  if (stored_file::not_a_file(path)) return err(kNotAFile);
  // O_NONBLOCK: what was swapped in since must not hold the reader either; "close on
  // exec", so a child started meanwhile never inherits the file.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  // ENXIO is what open gives for a socket, so it gets the same text as the check above.
  if (fd < 0) return err(errno == ENXIO ? kNotAFile : os_error_text(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // fstat describes the object actually opened, whatever stands at the path now.
  if (::fstat(fd, &st) != 0) return err(os_error_text(errno));
  // A folder can be opened read-only without an error, so it has to be refused here.
  if (S_ISDIR(st.st_mode)) return err(os_error_text(EISDIR));
  if (!S_ISREG(st.st_mode)) return err(kNotAFile);
  std::string text;
  char buffer[65536];
  while (text.size() < at_most) {
    ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, at_most - text.size()));
    if (n < 0) {
      // A signal arrived before any data did; the read is simply repeated.
      if (errno == EINTR) continue;
      return err(os_error_text(errno));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

#endif

}  // namespace

Result<std::string> read(const std::filesystem::path& path) {
  auto text = read_at_most(path, std::numeric_limits<std::size_t>::max());
  // A failed read keeps its own error: the encoding is checked only when there is text.
  if (text && !is_valid_utf8(*text)) return err("stream did not contain valid UTF-8");
  return text;
}

Result<std::string> read_bytes(const std::filesystem::path& path, std::size_t at_most) {
  return read_at_most(path, at_most);
}

}  // namespace velmora::text_file

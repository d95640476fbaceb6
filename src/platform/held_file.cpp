/*
 * Opens a file once and answers later questions through that same descriptor. HeldFile::open hands
 * out a shared hold, not_ours() and identity() ask fstat about it, and read() streams its bytes;
 * none of them goes back to the path. The descriptor closes with the last shared owner.
 */
#include "platform/held_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora {

Result<std::shared_ptr<const HeldFile>> HeldFile::open(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return err(errno == ELOOP ? std::string("是符号链接") : std::string("无法打开: ") + std::strerror(errno));
  // Not blocking was for the open only: a pipe there is never read.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The constructor is private, which rules out std::make_shared here.
  return std::shared_ptr<const HeldFile>(new HeldFile(fd));
}

HeldFile::~HeldFile() { ::close(fd_); }

std::optional<std::string> HeldFile::not_ours() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return "不是普通文件";
  if (st.st_uid != ::geteuid()) return "属于其他用户";
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return "可被其他用户修改";
  return std::nullopt;
}

std::string HeldFile::identity() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return {};
  return std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + ':' + std::to_string(st.st_mtim.tv_sec) +
         '.' + std::to_string(st.st_mtim.tv_nsec) + ':' + std::to_string(st.st_size);
}

Status HeldFile::read(const std::function<void(std::string_view)>& chunk) const {
  char buf[65536];
  for (off_t offset = 0;;) {
    // pread takes its own offset and leaves the descriptor's position alone, so a second read()
    // starts at byte 0 again.
    ssize_t got = ::pread(fd_, buf, sizeof buf, offset);
    // A signal cut the call short; the same offset is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return err(std::strerror(errno));
    if (got == 0) return {};
    chunk(std::string_view(buf, static_cast<std::size_t>(got)));
    offset += got;
  }
}

}  // namespace velmora

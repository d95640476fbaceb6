// A file held open: what is checked through it is what is read, or run
// (process::Command::program_file), whatever is put at its path meanwhile.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace velmora {

class HeldFile {
 public:
  // Opens path for reading. A link at its end is not followed ("是符号链接"), and
  // a pipe there is not waited on. Other errors: "无法打开: <the system's text>".
  static Result<std::shared_ptr<const HeldFile>> open(const std::filesystem::path& path);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  int fd() const { return fd_; }
  // Why this is not a file of this user's alone, or none: "不是普通文件",
  // "属于其他用户", "可被其他用户修改" (its group or everyone may write it).
  std::optional<std::string> not_ours() const;
  // Tells which file this is: two holds of one unchanged file tell the same.
  std::string identity() const;
  // The whole content from its start, chunk by chunk; errors are the system's text.
  Status read(const std::function<void(std::string_view)>& chunk) const;

 private:
  explicit HeldFile(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace velmora

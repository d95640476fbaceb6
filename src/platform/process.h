// Child processes: captured output, line-streamed output, exit codes, waiting, stopping.
// Programs are started directly (no shell); arguments reach them as they are.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace velmora::process {

struct Command {
  std::filesystem::path program;  // absolute, or a bare name looked up on PATH
  std::vector<std::string> args;
  std::optional<std::filesystem::path> cwd;
};

struct Output {
  int exit_code = -1;  // -1 when the child ended by a signal
  std::string out;
  std::string err;
  bool success() const { return exit_code == 0; }
};

// Runs to the end with both streams captured. Error text when it cannot be started.
Result<Output> run(const Command& command);

// A running child whose output arrives line by line (without the line break; a
// final line without a break is delivered too) on a reader thread of its own.
class Child {
 public:
  using LineHandler = std::function<void(const std::string& line)>;
  static Result<std::unique_ptr<Child>> spawn(const Command& command, LineHandler on_stdout,
                                               LineHandler on_stderr);
  ~Child();
  int wait();  // the exit code once both streams are drained (-1 on a signal)
  void kill(); // stops the child (and what it started in its process group)
  int pid() const { return pid_; }

 private:
  Child() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int pid_ = -1;
};

// The full path of a program found on PATH, if any.
std::optional<std::filesystem::path> find_on_path(const std::string& name);

}  // namespace velmora::process

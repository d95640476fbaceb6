// Child processes: captured output, line-streamed output, exit codes, waiting, stopping.
// Programs are started directly (no shell); arguments reach them as they are.
//
// A child ends with the program, however the program ends: a small guardian process
// stands between the two, leads the child's process group and ends that group when
// the program's end of a pipe closes (the kernel closes it at any exit, SIGKILL
// included). It is also the subreaper of everything the child starts, so what left
// the group (a new session, a double fork) comes to it and ends too, whenever the
// child's run ends. The guardian passes the child's exit status on, a signal as a
// signal.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/held_file.h"
#include "platform/result.h"

namespace velmora::process {

// What a run may take. Zero means no limit. At a limit the child's whole process
// group is killed and the run reports which limit it met.
struct Limits {
  std::chrono::milliseconds deadline{0};    // the whole run
  std::chrono::milliseconds inactivity{0};  // no output and no change of `written`
  // Sampled while the child is quiet: what it has written so far (bytes of its
  // files); a change counts as activity.
  std::function<std::uint64_t()> written;
  std::size_t max_output = 0;  // bytes of each stream
  std::size_t max_line = 0;    // bytes of one line (line-streamed output)
  // Not a limit: called once when no output came for `quiet`, again after the next
  // output has come and gone quiet.
  std::chrono::milliseconds quiet{0};
  std::function<void()> on_quiet;
};

enum class Stop { None, Deadline, Inactivity, OutputLimit, LineLimit };

// Why a run was stopped, as the error texts say it: "超过 10 秒没有结束，已停止".
std::string stop_text(Stop stop, const Limits& limits);

struct Command {
  std::filesystem::path program;  // absolute, or a bare name looked up on PATH
  std::vector<std::string> args;
  std::optional<std::filesystem::path> cwd;
  Limits limits;
  // A launcher of the user's own programs (a file manager): started without a
  // guardian, so what it opens stays when the program ends.
  bool outlives_program = false;
  // The program as a file held open, executed in place of what is at its path:
  // what was checked through it is what runs (guarded runs only).
  std::shared_ptr<const HeldFile> program_file;
  // A start refused before it was tried: run() and spawn() fail with this text.
  std::optional<std::string> refused;
};

struct Output {
  int exit_code = -1;  // -1 when the child ended by a signal
  int signal = 0;      // the signal that ended it, 0 when it exited
  Stop stopped = Stop::None;
  std::string out;
  std::string err;
  bool success() const { return stopped == Stop::None && exit_code == 0; }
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
  // Which limit ended the run, once wait() has returned.
  Stop stopped() const;

 private:
  Child() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The full path of a program found on PATH, if any.
std::optional<std::filesystem::path> find_on_path(const std::string& name);

}  // namespace velmora::process

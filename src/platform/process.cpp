#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace velmora::process {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

struct Pipe {
  int r = -1, w = -1;
  bool open() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    r = fds[0];
    w = fds[1];
    return true;
  }
  void close_all() {
    close_fd(r);
    close_fd(w);
  }
};

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

// fork() without the atfork handlers, which are not safe in the child of a
// multi-threaded program.
pid_t bare_fork() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  return _Fork();
#else
  return fork();
#endif
}

// ---- The guardian. It is forked from a program with many threads and never
// execs, so everything it does is an async-signal-safe call: no allocation, no
// lock, no stdio. Everything it needs is prepared before the fork.

constexpr int kLife = 3;     // read end of the life pipe: end of file once the program is gone
constexpr int kReport = 4;   // start failures (an errno) go back to the program here
constexpr int kProgram = 5;  // the program file to execute, when it is held open

struct GuardianPlan {
  const char* program;
  char* const* argv;
  char* const* envp;
  const char* cwd;  // null: the program's own
  int devnull, out_w, err_w, life_r, report_w;
  int program_fd;  // -1: execute the file at `program`
  pid_t program_group;
};

void report_errno(int error) {
  ssize_t ignored = ::write(kReport, &error, sizeof error);
  (void)ignored;
}

void close_from(int first) {
#ifdef SYS_close_range
  if (syscall(SYS_close_range, first, ~0U, 0) == 0) return;
#endif
  rlimit files{};
  int last = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                 ? static_cast<int>(files.rlim_cur)
                 : 65536;
  for (int fd = first; fd < last; ++fd) ::close(fd);
}

// Whether /proc/<pid>/stat names parent as the parent of that process.
bool has_parent(const char* pid, pid_t parent) {
  char path[64] = "/proc/";
  std::size_t len = std::strlen(path);
  for (const char* c = pid; *c && len < sizeof path - 8; ++c) path[len++] = *c;
  std::memcpy(path + len, "/stat", 6);
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[512];
  ssize_t got = ::read(fd, text, sizeof text);
  ::close(fd);
  // "<pid> (<name>) <state> <parent> ...": a name may hold anything, ")" too, and
  // the last ")" ends it.
  const char* close = nullptr;
  for (ssize_t i = 0; i < got; ++i)
    if (text[i] == ')') close = text + i;
  if (!close || close + 4 >= text + got) return false;
  const char* at = close + 4;  // past ") S "
  long value = 0;
  for (; at < text + got && *at >= '0' && *at <= '9'; ++at) value = value * 10 + (*at - '0');
  return value == parent;
}

// Kills every child the guardian has: the tool and what it started, and every
// orphan of theirs that came here as its parent ended.
void kill_children() {
  int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return;
  const pid_t self = getpid();
  alignas(dirent64) char entries[8192];
  ssize_t got;
  while ((got = getdents64(proc, entries, sizeof entries)) > 0) {
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (*name < '1' || *name > '9' || !has_parent(name, self)) continue;
      // A child of this process stays one (a zombie at worst) until it is reaped
      // here, so its id names no other process.
      pid_t pid = 0;
      for (const char* c = name; *c >= '0' && *c <= '9'; ++c) pid = pid * 10 + (*c - '0');
      ::kill(pid, SIGKILL);
    }
  }
  ::close(proc);
}

// Ends the group and everything the guardian has inherited, and reaps it all. What
// left the group comes here as its parents end (the guardian is a subreaper, and an
// orphan is its child before its parent can be reaped), so the children are killed
// again until none is left.
void end_all(pid_t group, bool group_apart) {
  for (;;) {
    // A group the guardian is in would be the guardian too.
    if (group_apart) ::kill(-group, SIGKILL);
    pid_t reaped;
    while ((reaped = waitpid(-1, nullptr, WNOHANG)) > 0) {
    }
    if (reaped < 0) return;  // no child left (every signal is blocked: no EINTR)
    kill_children();
    poll(nullptr, 0, 1);  // the killed are on their way out
  }
}

[[noreturn]] void pass_on(int status) {
  if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
  int sig = WIFSIGNALED(status) ? WTERMSIG(status) : SIGKILL;
  rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);  // the tool's crash is reported, not dumped twice
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(sig, &dfl, nullptr);
  ::kill(getpid(), sig);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  sigprocmask(SIG_UNBLOCK, &one, nullptr);
  _exit(128 + sig);
}

[[noreturn]] void guardian_main(const GuardianPlan& p) {
  // Signals wait (the program's end is seen through the pipe); the tool gets
  // every signal back with its default action.
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_SETMASK, &all, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  setpgid(0, 0);

  // 0 /dev/null, 1 and 2 the output pipes, 3 the life pipe, 4 the report pipe, 5
  // the program file if it is held; nothing else of the program stays open.
  const int wanted[6] = {p.devnull, p.out_w, p.err_w, p.life_r, p.report_w, p.program_fd};
  const int kept = p.program_fd >= 0 ? 6 : 5;
  int high[6];
  for (int i = 0; i < kept; ++i) {
    high[i] = fcntl(wanted[i], F_DUPFD, 10);
    if (high[i] < 0) _exit(127);
  }
  for (int i = 0; i < kept; ++i)
    if (dup2(high[i], i) < 0) _exit(127);
  close_from(kept);
  fcntl(kLife, F_SETFD, FD_CLOEXEC);
  fcntl(kReport, F_SETFD, FD_CLOEXEC);
  prctl(PR_SET_CHILD_SUBREAPER, 1);

  pid_t tool = bare_fork();
  if (tool < 0) {
    report_errno(errno);
    _exit(127);
  }
  if (tool == 0) {
    if (p.cwd && chdir(p.cwd) != 0) {
      report_errno(errno);
      _exit(127);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // A script reads itself through the held file, so it stays open across the exec.
    if (p.program_fd >= 0) {
      fexecve(kProgram, p.argv, p.envp);
    } else {
      execve(p.program, p.argv, p.envp);
    }
    report_errno(errno);
    _exit(127);
  }
  ::close(kReport);
  if (p.program_fd >= 0) ::close(kProgram);
  // The tool alone holds the output pipes, so they end when its group does.
  dup2(0, 1);
  dup2(0, 2);
  // The group is the tool's from here on: a kill of it leaves the guardian to
  // pass the status on. Its id stays this process's, which the program has not
  // reaped, so it can name no other group.
  const pid_t group = getpid();
  const bool apart = setpgid(0, p.program_group) == 0;

  int pidfd = open_pidfd(tool);
  pollfd fds[2] = {{kLife, POLLIN, 0}, {pidfd, POLLIN, 0}};
  for (;;) {
    // Without a pidfd (an old kernel) the tool's end is looked for now and then.
    int n = poll(fds, pidfd >= 0 ? 2 : 1, pidfd >= 0 ? -1 : 50);
    if (n < 0 || (n > 0 && fds[0].revents != 0)) {
      // The program never writes: the pipe has ended, so has the program (or it
      // wants the tool gone).
      end_all(group, apart);
      _exit(128 + SIGKILL);
    }
    int status = 0;
    if (waitpid(tool, &status, WNOHANG) == tool) {
      end_all(group, apart);
      pass_on(status);
    }
  }
}

// ---- The program's side.

struct Started {
  pid_t pid = -1;  // the guardian, or the program itself when it outlives us
  int out = -1, err = -1;
  int life = -1;   // write end of the life pipe, held by this process alone
  int pidfd = -1;  // readable once pid has ended
  bool guarded = false;
};

Result<Started> start(const Command& command) {
  if (command.refused) return Error{*command.refused};
  std::filesystem::path program = command.program;
  if (!command.program_file && !program.has_parent_path()) {
    auto found = find_on_path(program.string());
    if (!found) return Error{"program not found: " + program.string()};
    program = *found;
  }
  std::vector<std::string> argv_store;
  argv_store.push_back(program.string());
  for (const auto& a : command.args) argv_store.push_back(a);
  std::vector<char*> argv;
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string cwd = command.cwd ? command.cwd->string() : std::string();

  Pipe out, err;
  if (!out.open() || !err.open()) {
    std::string text = std::string("pipe: ") + std::strerror(errno);
    out.close_all();
    err.close_all();
    return Error{text};
  }
  Started s;

  if (command.outlives_program) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.w, 1);
    posix_spawn_file_actions_adddup2(&actions, err.w, 2);
    if (command.cwd) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close_fd(out.w);
    close_fd(err.w);
    if (rc != 0) {
      out.close_all();
      err.close_all();
      return Error{std::strerror(rc)};
    }
    s.pid = pid;
  } else {
    Pipe life, report;
    int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devnull < 0 || !life.open() || !report.open()) {
      std::string text = std::string("pipe: ") + std::strerror(errno);
      close_fd(devnull);
      for (Pipe* p : {&out, &err, &life, &report}) p->close_all();
      return Error{text};
    }
    GuardianPlan plan{program.c_str(), argv.data(), environ, command.cwd ? cwd.c_str() : nullptr,
                      devnull, out.w, err.w, life.r, report.w,
                      command.program_file ? command.program_file->fd() : -1, getpgrp()};
    pid_t pid = bare_fork();
    if (pid == 0) guardian_main(plan);
    int fork_error = errno;
    close_fd(devnull);
    close_fd(out.w);
    close_fd(err.w);
    close_fd(life.r);
    close_fd(report.w);
    if (pid < 0) {
      for (Pipe* p : {&out, &err, &life, &report}) p->close_all();
      return Error{std::strerror(fork_error)};
    }
    // End of file once the tool has been executed (the guardian has made the group
    // by then, so a kill right after the start finds it); an errno when it could
    // not be.
    int start_error = 0;
    std::size_t got = 0;
    while (got < sizeof start_error) {
      ssize_t n = ::read(report.r, reinterpret_cast<char*>(&start_error) + got, sizeof start_error - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    close_fd(report.r);
    if (got == sizeof start_error) {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      for (Pipe* p : {&out, &err, &life}) p->close_all();
      return Error{std::strerror(start_error)};
    }
    s.pid = pid;
    s.life = life.w;
    s.guarded = true;
  }
  s.out = out.r;
  s.err = err.r;
  s.pidfd = open_pidfd(s.pid);
  return s;
}

// A started child until it has been reaped. Its group is killed only while its
// pid is not reaped, so the kill can never reach a group that took the id later.
class Running {
 public:
  explicit Running(Started s) : s_(s) {}
  ~Running() {
    close_fd(s_.out);
    close_fd(s_.err);
    close_fd(s_.life);
    close_fd(s_.pidfd);
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  const Started& started() const { return s_; }
  int& out_fd() { return s_.out; }
  int& err_fd() { return s_.err; }

  void kill() {
    std::lock_guard lock(mutex_);
    if (!reaped_) ::kill(-s_.pid, SIGKILL);
  }

  // Waits for the end; exit code, or -1 and the signal.
  int reap(int* signal) {
    *signal = 0;
    siginfo_t info{};
    int rc;
    while ((rc = waitid(P_PID, s_.pid, &info, WEXITED | WNOWAIT)) < 0 && errno == EINTR) {
    }
    std::lock_guard lock(mutex_);
    // What the tool started and left behind goes with it, also when the guardian
    // itself was killed.
    if (rc == 0 && s_.guarded) ::kill(-s_.pid, SIGKILL);
    int status = 0;
    pid_t r;
    while ((r = waitpid(s_.pid, &status, 0)) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    close_fd(s_.life);
    close_fd(s_.pidfd);
    if (r != s_.pid) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) *signal = WTERMSIG(status);
    return -1;
  }

 private:
  Started s_;
  std::mutex mutex_;
  bool reaped_ = false;
};

// Hands each piece of a stream on; answers Stop::None, or the limit it met.
using Sink = std::function<Stop(int stream, std::string_view data)>;

int round_up_ms(Clock::duration d) {
  if (d <= Clock::duration::zero()) return 0;
  auto ms = std::chrono::ceil<milliseconds>(d).count();
  return static_cast<int>(std::min<long long>(ms, 60 * 60 * 1000));
}

// Reads both streams until they end, or until the child has ended and what it
// left in them is read (something it started outside its group may hold them
// open); meanwhile keeps the limits. Answers the limit that stopped the child.
Stop pump(Running& running, const Limits& limits, const Sink& sink) {
  int* fds_of[2] = {&running.out_fd(), &running.err_fd()};
  for (int* fd : fds_of) fcntl(*fd, F_SETFL, fcntl(*fd, F_GETFL) | O_NONBLOCK);
  const int pidfd = running.started().pidfd;

  Stop stop = Stop::None;
  auto halt = [&](Stop why) {
    if (stop != Stop::None) return;
    stop = why;
    running.kill();
  };
  const auto begin = Clock::now();
  auto last_activity = begin, last_output = begin;
  bool quiet_told = false;
  const auto sample_every = std::clamp<Clock::duration>(limits.inactivity / 10, milliseconds(10),
                                                        milliseconds(1000));
  auto next_sample = begin + sample_every;
  std::uint64_t written = limits.inactivity.count() > 0 && limits.written ? limits.written() : 0;
  std::size_t total[2] = {0, 0};
  bool ended = false;
  std::size_t after_end[2] = {0, 0};
  constexpr std::size_t kAfterEnd = 1 << 20;  // what an outsider may still push after the end

  std::vector<char> buf(65536);
  for (;;) {
    int open_streams = 0;
    for (int* fd : fds_of) open_streams += *fd >= 0;
    if (open_streams == 0) break;

    auto now = Clock::now();
    int timeout = -1;
    auto wake_by = [&](Clock::time_point at) {
      int ms = round_up_ms(at - now);
      timeout = timeout < 0 ? ms : std::min(timeout, ms);
    };
    if (ended) {
      timeout = 0;
    } else if (stop == Stop::None) {
      if (limits.deadline.count() > 0) wake_by(begin + limits.deadline);
      if (limits.inactivity.count() > 0) {
        wake_by(last_activity + limits.inactivity);
        if (limits.written) wake_by(next_sample);
      }
      if (limits.quiet.count() > 0 && !quiet_told) wake_by(last_output + limits.quiet);
    }

    pollfd fds[3] = {{*fds_of[0], POLLIN, 0}, {*fds_of[1], POLLIN, 0}, {ended ? -1 : pidfd, POLLIN, 0}};
    int n = poll(fds, 3, timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0 && ended) break;  // nothing more is buffered
    now = Clock::now();
    for (int i = 0; i < 2; ++i) {
      int& fd = *fds_of[i];
      if (fd < 0 || fds[i].revents == 0) continue;
      ssize_t got = ::read(fd, buf.data(), buf.size());
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0 || (ended && (after_end[i] += static_cast<std::size_t>(got)) > kAfterEnd)) {
        close_fd(fd);
        continue;
      }
      last_activity = last_output = now;
      quiet_told = false;
      if (stop != Stop::None) continue;  // the group is being killed: what it says is dropped
      std::size_t take = static_cast<std::size_t>(got);
      if (limits.max_output > 0 && total[i] + take > limits.max_output) take = limits.max_output - total[i];
      total[i] += take;
      if (take > 0) {
        Stop said = sink(i, std::string_view(buf.data(), take));
        if (said != Stop::None) halt(said);
      }
      if (take < static_cast<std::size_t>(got)) halt(Stop::OutputLimit);
    }
    if (!ended && pidfd >= 0 && fds[2].revents != 0) ended = true;
    if (stop != Stop::None || ended) continue;
    if (limits.deadline.count() > 0 && now - begin >= limits.deadline) halt(Stop::Deadline);
    if (limits.inactivity.count() > 0) {
      if (limits.written && now >= next_sample) {
        std::uint64_t value = limits.written();
        if (value != written) last_activity = now;
        written = value;
        next_sample = now + sample_every;
      }
      if (now - last_activity >= limits.inactivity) halt(Stop::Inactivity);
    }
    if (stop == Stop::None && limits.quiet.count() > 0 && !quiet_told && now - last_output >= limits.quiet) {
      quiet_told = true;
      if (limits.on_quiet) limits.on_quiet();
    }
  }
  for (int* fd : fds_of) close_fd(*fd);
  return stop;
}

// Cuts a stream into lines at LF or CR (the real downloader rewrites its progress
// line with carriage returns); empty lines are dropped. Each byte is looked at
// once, so a long line costs its length, not its square.
class LineSplitter {
 public:
  LineSplitter(std::size_t max_line, const Child::LineHandler& handler) : max_(max_line), handler_(handler) {}

  Stop feed(std::string_view data) {
    if (failed_) return Stop::LineLimit;
    std::size_t scan = pending_.size();
    pending_.append(data);
    std::size_t line_start = 0;
    for (;;) {
      std::size_t end = pending_.find_first_of("\r\n", scan);
      if (end == std::string::npos) break;
      if (!deliver(line_start, end)) return fail();
      line_start = scan = end + 1;
    }
    pending_.erase(0, line_start);
    if (max_ > 0 && pending_.size() > max_) return fail();
    return Stop::None;
  }
  void finish() {
    if (!failed_ && !pending_.empty()) deliver(0, pending_.size());
    pending_.clear();
  }

 private:
  bool deliver(std::size_t begin, std::size_t end) {
    if (max_ > 0 && end - begin > max_) return false;
    if (end > begin && handler_) handler_(pending_.substr(begin, end - begin));
    return true;
  }
  Stop fail() {
    failed_ = true;
    pending_.clear();
    pending_.shrink_to_fit();
    return Stop::LineLimit;
  }

  std::size_t max_;
  const Child::LineHandler& handler_;
  std::string pending_;
  bool failed_ = false;
};

std::string seconds_text(milliseconds ms) {
  if (ms.count() % 1000 == 0) return std::to_string(ms.count() / 1000);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(ms.count()) / 1000.0);
  return buf;
}

std::string size_text(std::size_t bytes) {
  constexpr std::size_t kKiB = 1024, kMiB = kKiB * 1024;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + " 字节";
}

}  // namespace

std::string stop_text(Stop stop, const Limits& limits) {
  switch (stop) {
    case Stop::None: return {};
    case Stop::Deadline: return "超过 " + seconds_text(limits.deadline) + " 秒没有结束，已停止";
    case Stop::Inactivity: return seconds_text(limits.inactivity) + " 秒没有任何输出或进展，已停止";
    case Stop::OutputLimit: return "输出超过 " + size_text(limits.max_output) + "，已停止";
    case Stop::LineLimit: return "输出中的一行超过 " + size_text(limits.max_line) + "，已停止";
  }
  return {};
}

Result<Output> run(const Command& command) {
  auto started = start(command);
  if (!started) return Error{started.error()};
  Running running(*started);
  Output result;
  result.stopped = pump(running, command.limits, [&](int stream, std::string_view data) {
    (stream == 0 ? result.out : result.err).append(data);
    return Stop::None;
  });
  result.exit_code = running.reap(&result.signal);
  return result;
}

struct Child::Impl {
  std::unique_ptr<Running> running;
  std::thread reader;
  Stop stop = Stop::None;  // written by the reader before it ends
  std::mutex mutex;
  bool waited = false;
  int exit_code = -1;
};

Result<std::unique_ptr<Child>> Child::spawn(const Command& command, LineHandler on_stdout,
                                            LineHandler on_stderr) {
  auto started = start(command);
  if (!started) return Error{started.error()};
  std::unique_ptr<Child> child(new Child());
  child->impl_ = std::make_unique<Impl>();
  Impl* impl = child->impl_.get();
  impl->running = std::make_unique<Running>(*started);
  impl->reader = std::thread([impl, limits = command.limits, on_stdout = std::move(on_stdout),
                              on_stderr = std::move(on_stderr)] {
    LineSplitter lines[2] = {{limits.max_line, on_stdout}, {limits.max_line, on_stderr}};
    impl->stop = pump(*impl->running, limits,
                      [&](int stream, std::string_view data) { return lines[stream].feed(data); });
    if (impl->stop == Stop::None)
      for (auto& l : lines) l.finish();
  });
  return child;
}

int Child::wait() {
  std::lock_guard lock(impl_->mutex);
  if (impl_->waited) return impl_->exit_code;
  if (impl_->reader.joinable()) impl_->reader.join();
  int signal = 0;
  impl_->exit_code = impl_->running->reap(&signal);
  impl_->waited = true;
  return impl_->exit_code;
}

void Child::kill() { impl_->running->kill(); }

Stop Child::stopped() const { return impl_->stop; }

Child::~Child() {
  if (!impl_) return;
  kill();
  wait();
}

std::optional<std::filesystem::path> find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string all(path);
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::string dir = all.substr(start, end - start);
    // An empty or relative entry would mean the working folder: never taken.
    if (!dir.empty() && dir.front() == '/') {
      std::filesystem::path candidate = std::filesystem::path(dir) / name;
      if (::access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate)) {
        return candidate;
      }
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace velmora::process

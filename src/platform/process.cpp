#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace velmora::process {
namespace {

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
    if (r >= 0) ::close(r);
    if (w >= 0) ::close(w);
    r = w = -1;
  }
};

Result<int> start(const Command& command, Pipe& out, Pipe& err) {
  std::filesystem::path program = command.program;
  if (!program.has_parent_path()) {
    auto found = find_on_path(program.string());
    if (!found) return Error{"program not found: " + program.string()};
    program = *found;
  }
  if (!out.open() || !err.open()) return Error{std::string("pipe: ") + std::strerror(errno)};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.w, 1);
  posix_spawn_file_actions_adddup2(&actions, err.w, 2);
  if (command.cwd) posix_spawn_file_actions_addchdir_np(&actions, command.cwd->c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  std::vector<std::string> argv_store;
  argv_store.push_back(program.string());
  for (const auto& a : command.args) argv_store.push_back(a);
  std::vector<char*> argv;
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(out.w);
  ::close(err.w);
  out.w = err.w = -1;
  if (rc != 0) {
    out.close_all();
    err.close_all();
    return Error{std::strerror(rc)};
  }
  return static_cast<int>(pid);
}

int reap(int pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads both pipes to their end, handing each chunk to its sink.
void drain(int out_fd, int err_fd, const std::function<void(int, const char*, size_t)>& sink) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  int open_count = 2;
  char buf[16384];
  while (open_count > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sink(i, buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

}  // namespace

Result<Output> run(const Command& command) {
  Pipe out, err;
  auto pid = start(command, out, err);
  if (!pid) return Error{pid.error()};
  Output result;
  drain(out.r, err.r, [&](int which, const char* data, size_t n) {
    (which == 0 ? result.out : result.err).append(data, n);
  });
  result.exit_code = reap(*pid);
  return result;
}

struct Child::Impl {
  std::thread reader;
  std::mutex mutex;
  bool exited = false;
  int exit_code = -1;
};

Result<std::unique_ptr<Child>> Child::spawn(const Command& command, LineHandler on_stdout,
                                            LineHandler on_stderr) {
  Pipe out, err;
  auto pid = start(command, out, err);
  if (!pid) return Error{pid.error()};
  std::unique_ptr<Child> child(new Child());
  child->pid_ = *pid;
  child->impl_ = std::make_unique<Impl>();
  int out_fd = out.r, err_fd = err.r;
  child->impl_->reader = std::thread([out_fd, err_fd, on_stdout, on_stderr] {
    std::string pending[2];
    const LineHandler* handlers[2] = {&on_stdout, &on_stderr};
    auto deliver = [&](int which, std::string line) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (*handlers[which]) (*handlers[which])(line);
    };
    drain(out_fd, err_fd, [&](int which, const char* data, size_t n) {
      pending[which].append(data, n);
      size_t pos;
      // The real downloader rewrites its progress line with carriage returns.
      while ((pos = pending[which].find_first_of("\n\r")) != std::string::npos) {
        std::string line = pending[which].substr(0, pos);
        pending[which].erase(0, pos + 1);
        if (!line.empty()) deliver(which, std::move(line));
      }
    });
    for (int i = 0; i < 2; ++i)
      if (!pending[i].empty()) deliver(i, std::move(pending[i]));
  });
  return child;
}

int Child::wait() {
  if (impl_->reader.joinable()) impl_->reader.join();
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->exited) return impl_->exit_code;
  }
  int code = reap(pid_);  // not under the lock: kill() must stay callable meanwhile
  std::lock_guard lock(impl_->mutex);
  impl_->exited = true;
  impl_->exit_code = code;
  return code;
}

void Child::kill() {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->exited && pid_ > 0) ::kill(-pid_, SIGKILL);
}

Child::~Child() {
  if (impl_ && impl_->reader.joinable()) {
    kill();
    wait();
  }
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

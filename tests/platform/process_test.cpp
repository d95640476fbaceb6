#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "support/files.h"
#include "support/temp_home.h"

using namespace velmora;
using namespace std::chrono_literals;

extern char** environ;

namespace {

// Whether a process of that pid still runs (a zombie has ended).
bool running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// The pids a shell script wrote, one a line.
std::vector<pid_t> pids_in(const std::filesystem::path& file) {
  std::vector<pid_t> pids;
  std::istringstream in(test::read_file(file));
  for (pid_t pid; in >> pid;) pids.push_back(pid);
  return pids;
}

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds budget) {
  auto until = std::chrono::steady_clock::now() + budget;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

}  // namespace

TEST(Process, RunCapturesBothStreamsAndTheExitCode) {
  auto r = process::run({"/bin/sh", {"-c", "printf 'a b'; printf err >&2; exit 3"}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->out, "a b");
  EXPECT_EQ(r->err, "err");
  EXPECT_EQ(r->exit_code, 3);
  EXPECT_EQ(r->signal, 0);
  EXPECT_EQ(r->stopped, process::Stop::None);
}

TEST(Process, ArgumentsAreNotInterpretedByAShell) {
  auto r = process::run({"printf", {"%s|", "$(echo hi)", "a;b"}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->out, "$(echo hi)|a;b|");
}

TEST(Process, MissingProgramIsAnError) {
  auto r = process::run({"/nonexistent/tool", {}});
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No such file or directory");
  auto bare = process::run({"no-such-program-velmora", {}});
  EXPECT_FALSE(bare.ok());
  test::TempHome home;
  test::write_file(home.home() / "not-executable", "#!/bin/sh\n");
  auto refused = process::run({home.home() / "not-executable", {}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Permission denied");
}

// The tool sees its own signals and descriptors, not the program's: the output
// pipes and /dev/null, nothing of the guardian's or the program's.
TEST(Process, TheChildGetsOnlyItsStreamsAndItsExitStatusComesBackASignalAsASignal) {
  auto fds = process::run({"/bin/ls", {"/proc/self/fd"}});
  ASSERT_TRUE(fds.ok()) << fds.error();
  EXPECT_EQ(fds->out, "0\n1\n2\n3\n");  // 3: the listing's own folder
  auto killed = process::run({"/bin/sh", {"-c", "kill -TERM $$"}});
  ASSERT_TRUE(killed.ok());
  EXPECT_EQ(killed->exit_code, -1);
  EXPECT_EQ(killed->signal, SIGTERM);
  EXPECT_FALSE(killed->success());
}

TEST(Process, LinesStreamIncludingCarriageReturnsAndALastPartialLine) {
  std::mutex m;
  std::vector<std::string> lines;
  auto child = process::Child::spawn(
      {"/bin/sh", {"-c", "printf 'one\\ntwo\\rthree\\r\\nlast'"}},
      [&](const std::string& l) {
        std::lock_guard lock(m);
        lines.push_back(l);
      },
      nullptr);
  ASSERT_TRUE(child.ok()) << child.error();
  EXPECT_EQ((*child)->wait(), 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "last"}));
}

TEST(Process, KillStopsARunningChildAndWhatItStarted) {
  test::TempHome home;
  auto pids = home.home() / "pids";
  auto child = process::Child::spawn(
      {"/bin/sh", {"-c", "sleep 30 & echo $! > '" + pids.string() + "'; echo $$ >> '" + pids.string() + "'; wait"}},
      nullptr, nullptr);
  ASSERT_TRUE(child.ok()) << child.error();
  ASSERT_TRUE(wait_for([&] { return pids_in(pids).size() == 2; }, 10s));
  (*child)->kill();
  EXPECT_EQ((*child)->wait(), -1);
  EXPECT_EQ((*child)->stopped(), process::Stop::None);
  for (pid_t pid : pids_in(pids)) EXPECT_FALSE(running(pid)) << pid;
}

// A tool that ends and leaves a child holding its output: the run ends with the
// tool, and the child goes.
TEST(Process, WhatATerminatedToolLeftBehindIsEnded) {
  test::TempHome home;
  auto pids = home.home() / "pids";
  auto r = process::run({"/bin/sh", {"-c", "sleep 30 & echo $! > '" + pids.string() + "'; echo done"}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->out, "done\n");
  EXPECT_EQ(r->exit_code, 0);
  auto left = pids_in(pids);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_FALSE(running(left[0]));
}

TEST(Process, EachLimitStopsTheWholeGroupAndSaysWhich) {
  test::TempHome home;
  auto pids = home.home() / "pids";
  std::string record = "sleep 30 & echo $! > '" + pids.string() + "'; ";
  struct Case {
    std::string what, script;
    process::Limits limits;
    process::Stop stop;
    std::string text;
  } cases[] = {
      {"a hang", record + "wait", {.deadline = 300ms}, process::Stop::Deadline, "超过 0.3 秒没有结束，已停止"},
      {"silence after a first word", record + "echo first; wait", {.inactivity = 300ms},
       process::Stop::Inactivity, "0.3 秒没有任何输出或进展，已停止"},
      {"a flood", record + "head -c 100000000 /dev/zero", {.max_output = 1 << 20}, process::Stop::OutputLimit,
       "输出超过 1 MiB，已停止"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(pids);
    auto r = process::run({"/bin/sh", {"-c", c.script}, {}, c.limits});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->stopped, c.stop) << c.what;
    EXPECT_EQ(process::stop_text(r->stopped, c.limits), c.text) << c.what;
    EXPECT_EQ(r->signal, SIGKILL) << c.what;
    EXPECT_FALSE(r->success());
    EXPECT_LE(r->out.size(), std::size_t(1) << 20) << c.what;
    auto left = pids_in(pids);
    ASSERT_EQ(left.size(), 1u) << c.what;
    EXPECT_FALSE(running(left[0])) << c.what;
  }
}

// Work that writes without a word is no inactivity: what it has written grows.
TEST(Process, GrowthOfWhatTheChildWritesCountsAsActivity) {
  test::TempHome home;
  auto file = home.home() / "growing";
  process::Limits limits{.inactivity = 2s, .written = [&] {
                           std::error_code ec;
                           auto size = std::filesystem::file_size(file, ec);
                           return ec ? std::uint64_t(0) : std::uint64_t(size);
                         }};
  auto r = process::run(
      {"/bin/sh", {"-c", "for i in $(seq 35); do echo x >> '" + file.string() + "'; sleep 0.1; done"}, {}, limits});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->stopped, process::Stop::None);
  EXPECT_EQ(r->exit_code, 0);
  EXPECT_EQ(test::read_file(file).size(), 70u);
}

// 200 MB without a line break: stopped at the line limit; no line is delivered and
// the reader holds no more than the limit.
TEST(Process, ALineOverItsLimitStopsTheChild) {
  std::atomic<int> lines{0};
  process::Limits limits{.max_line = 64 * 1024};
  auto child = process::Child::spawn(
      {"/bin/sh", {"-c", "echo short; head -c 200000000 /dev/zero | tr '\\0' a; echo"}, {}, limits},
      [&](const std::string& line) {
        EXPECT_EQ(line, "short");
        ++lines;
      },
      nullptr);
  ASSERT_TRUE(child.ok()) << child.error();
  EXPECT_EQ((*child)->wait(), -1);
  EXPECT_EQ((*child)->stopped(), process::Stop::LineLimit);
  EXPECT_EQ(process::stop_text(process::Stop::LineLimit, limits), "输出中的一行超过 64 KiB，已停止");
  EXPECT_EQ(lines, 1);
}

TEST(Process, AQuietChildIsToldOfOnceForEachSilence) {
  std::mutex m;
  std::vector<std::string> seen;
  auto note = [&](const std::string& what) {
    std::lock_guard lock(m);
    seen.push_back(what);
  };
  process::Limits limits{.quiet = 150ms, .on_quiet = [&] { note("(quiet)"); }};
  auto child = process::Child::spawn({"/bin/sh", {"-c", "echo a; sleep 0.6; echo b; sleep 0.6; echo c"}, {}, limits},
                                     note, nullptr);
  ASSERT_TRUE(child.ok()) << child.error();
  EXPECT_EQ((*child)->wait(), 0);
  // A slow start is a silence too.
  if (!seen.empty() && seen.front() == "(quiet)") seen.erase(seen.begin());
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "(quiet)", "b", "(quiet)", "c"}));
}

// The program killed outright: the tool and the child it started end with it, and
// nothing is left running under another parent.
TEST(Process, TheToolEndsWhenTheProgramIsKilled) {
  test::TempHome home;
  auto pids = home.home() / "pids";
  // Orphans come to this test, not to the system's first process, so that the test
  // sees every one of them.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  std::string script = "sleep 300 & echo $! > '" + pids.string() + "'; echo $$ >> '" + pids.string() + "'; wait";
  const char* argv[] = {VELMORA_PROCESS_HOLDER, "/bin/sh", "-c", script.c_str(), nullptr};
  pid_t holder = -1;
  ASSERT_EQ(posix_spawn(&holder, VELMORA_PROCESS_HOLDER, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  ASSERT_TRUE(wait_for([&] { return pids_in(pids).size() == 2; }, 20s));
  std::vector<pid_t> tracked = pids_in(pids);
  // The guardian: the one child of the holder.
  std::istringstream children(test::read_file("/proc/" + std::to_string(holder) + "/task/" +
                                              std::to_string(holder) + "/children"));
  for (pid_t pid; children >> pid;) tracked.push_back(pid);
  ASSERT_EQ(tracked.size(), 3u);
  for (pid_t pid : tracked) ASSERT_TRUE(running(pid));

  ASSERT_EQ(kill(holder, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  // The guardian, the tool and its child come to this test as they end: reaped here,
  // each is gone for good.
  bool gone = wait_for(
      [&] {
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        for (pid_t pid : tracked)
          if (running(pid)) return false;
        return true;
      },
      1s);
  EXPECT_TRUE(gone);
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
  for (pid_t pid : tracked) EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid))) << pid;
}

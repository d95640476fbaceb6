#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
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

// A tool that ends and leaves a child holding its output, in its group or in a
// session of its own: the run ends with the tool, and the child is gone by then.
TEST(Process, WhatATerminatedToolLeftBehindIsEnded) {
  test::TempHome home;
  auto pids = home.home() / "pids";
  const std::string file = "'" + pids.string() + "'";
  // The tool ends once its child has noted itself, from where it runs.
  const std::string children[] = {"sleep 30 & echo $! > " + file + "; ",
                                  "setsid sh -c \"echo \\$\\$ > " + file + "; exec sleep 30\" & "};
  for (const auto& child : children) {
    SCOPED_TRACE(child);
    std::filesystem::remove(pids);
    auto r = process::run(
        {"/bin/sh", {"-c", "trap '' TERM; " + child + "until [ -s " + file + " ]; do sleep 0.01; done; echo done"}});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->out, "done\n");
    EXPECT_EQ(r->exit_code, 0);
    auto left = pids_in(pids);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_FALSE(running(left[0]));
  }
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

// The program killed outright: the tool and every process it started end with it,
// also those that left its process group (a new session, a double fork), and nothing
// is left running under another parent. The tools ignore SIGTERM.
TEST(Process, EverythingTheToolStartedEndsWhenTheProgramIsKilled) {
  test::TempHome home;
  const auto pids = home.home() / "pids";
  // Each script notes every process it makes in $PIDS, the tool itself last.
  setenv("PIDS", pids.c_str(), 1);
  const std::string sleeper = "sh -c 'echo $$ >> \"$PIDS\"; exec sleep 301'";
  const std::string note_self = "echo $$ >> \"$PIDS\"; ";
  struct Case {
    std::string what, script;
    std::size_t processes;
  } cases[] = {
      {"a child in its group", "sleep 300 & echo $! >> \"$PIDS\"; " + note_self + "wait", 2},
      {"a child in a session of its own", "setsid " + sleeper + " & " + note_self + "wait", 2},
      {"a double fork out of its group", "(setsid " + sleeper + " &); " + note_self + "exec sleep 300", 2},
      {"a session with a child of its own",
       "setsid sh -c 'trap \"\" TERM; sleep 301 & echo $! >> \"$PIDS\"; echo $$ >> \"$PIDS\"; wait' & " +
           note_self + "wait",
       3},
  };
  // Orphans come to this test, not to the system's first process, so that the test
  // sees every one of them.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(pids);
    std::string script = "trap '' TERM; " + c.script;
    const char* argv[] = {VELMORA_PROCESS_HOLDER, "/bin/sh", "-c", script.c_str(), nullptr};
    pid_t holder = -1;
    ASSERT_EQ(posix_spawn(&holder, VELMORA_PROCESS_HOLDER, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    ASSERT_TRUE(wait_for([&] { return pids_in(pids).size() == c.processes; }, 20s));
    std::vector<pid_t> tracked = pids_in(pids);
    // The guardian: the one child of the holder.
    std::istringstream children(test::read_file("/proc/" + std::to_string(holder) + "/task/" +
                                                std::to_string(holder) + "/children"));
    for (pid_t pid; children >> pid;) tracked.push_back(pid);
    ASSERT_EQ(tracked.size(), c.processes + 1);
    for (pid_t pid : tracked) ASSERT_TRUE(running(pid)) << pid;

    ASSERT_EQ(kill(holder, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    // Whatever outlived the guardian would come to this test and stay: reaped here,
    // each of them is gone for good.
    bool gone = wait_for(
        [&] {
          while (waitpid(-1, nullptr, WNOHANG) > 0) {
          }
          for (pid_t pid : tracked)
            if (running(pid)) return false;
          return true;
        },
        2s);
    for (pid_t pid : tracked) EXPECT_FALSE(running(pid)) << pid;
    // Stragglers of a failed case must not stay for the next.
    if (!gone)
      for (pid_t pid : tracked) kill(pid, SIGKILL);
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
  unsetenv("PIDS");
}

// A held program runs as it was when it was held: a script (which reads itself
// through the held file) or a binary, whatever was put at its path since.
TEST(Process, AHeldProgramRunsAsHeldWhateverTookItsPlace) {
  test::TempHome home;
  const auto tool = home.home() / "tool";
  const auto replacement = home.home() / "replacement";
  struct Case {
    std::string what, content, out;
  } cases[] = {
      {"a script", "#!/bin/sh\necho held \"$@\"\n", "held a b\n"},
      {"a binary", test::read_file("/bin/echo"), "a b\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::write_file(tool, c.content);
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    auto held = HeldFile::open(tool);
    ASSERT_TRUE(held.ok()) << held.error();
    test::write_file(replacement, "#!/bin/sh\necho replaced\n");
    std::filesystem::permissions(replacement, std::filesystem::perms::owner_all);
    std::filesystem::rename(replacement, tool);

    process::Command command{tool, {"a", "b"}};
    command.program_file = *held;
    auto r = process::run(command);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->out, c.out);
    EXPECT_EQ(r->exit_code, 0);
    EXPECT_EQ(process::run({tool, {}})->out, "replaced\n");
  }
}

TEST(Process, ARefusedStartStartsNothing) {
  test::TempHome home;
  const auto ran = home.home() / "ran";
  process::Command command{"/bin/sh", {"-c", "echo > '" + ran.string() + "'"}};
  command.refused = "不予运行";
  auto r = process::run(command);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "不予运行");
  auto child = process::Child::spawn(command, nullptr, nullptr);
  ASSERT_FALSE(child.ok());
  EXPECT_EQ(child.error(), "不予运行");
  EXPECT_FALSE(std::filesystem::exists(ran));
}

// What a held file says of itself: only a regular file of this user's that nobody
// else may write is ours. A pipe in the place is not waited on.
TEST(HeldFile, OnlyARegularFileOfThisUserAloneIsOurs) {
  test::TempHome home;
  const auto file = home.home() / "file";
  using std::filesystem::perms;
  // make answers false where this machine cannot arrange the case.
  struct Case {
    std::string what;
    std::function<bool()> make;
    std::optional<std::string> open_error, not_ours;
  } cases[] = {
      {"ours",
       [&] {
         std::filesystem::permissions(file, perms::owner_all | perms::group_read | perms::others_exec);
         return true;
       },
       std::nullopt, std::nullopt},
      {"writable by everyone",
       [&] {
         std::filesystem::permissions(file, perms::all);
         return true;
       },
       std::nullopt, "可被其他用户修改"},
      {"writable by its group",
       [&] {
         std::filesystem::permissions(file, perms::owner_all | perms::group_write);
         return true;
       },
       std::nullopt, "可被其他用户修改"},
      // Only the superuser may give a file away.
      {"another user's", [&] { return chown(file.c_str(), getuid() + 1, getgid()) == 0; }, std::nullopt,
       "属于其他用户"},
      {"a link to a file of ours",
       [&] {
         test::write_file(home.home() / "target", "x");
         std::filesystem::remove(file);
         std::filesystem::create_symlink(home.home() / "target", file);
         return true;
       },
       "是符号链接", std::nullopt},
      {"a pipe",
       [&] {
         std::filesystem::remove(file);
         return mkfifo(file.c_str(), 0600) == 0;
       },
       std::nullopt, "不是普通文件"},
      {"a folder",
       [&] {
         std::filesystem::remove(file);
         return std::filesystem::create_directory(file);
       },
       std::nullopt, "不是普通文件"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(file);
    test::write_file(file, "content");
    std::filesystem::permissions(file, perms::owner_read | perms::owner_write);
    if (!c.make()) {
      std::printf("not arranged here: %s\n", c.what.c_str());
      continue;
    }
    auto held = HeldFile::open(file);
    if (c.open_error) {
      ASSERT_FALSE(held.ok());
      EXPECT_EQ(held.error(), *c.open_error);
      continue;
    }
    ASSERT_TRUE(held.ok()) << held.error();
    EXPECT_EQ((*held)->not_ours(), c.not_ours);
  }
}

TEST(HeldFile, ReadsTheWholeFileAndTellsItApartFromAReplacement) {
  test::TempHome home;
  const auto file = home.home() / "file";
  std::string content(200000, 'a');
  content += "end";
  test::write_file(file, content);
  auto held = HeldFile::open(file);
  ASSERT_TRUE(held.ok()) << held.error();
  std::string read;
  ASSERT_TRUE((*held)->read([&](std::string_view chunk) { read += chunk; }).ok());
  EXPECT_EQ(read, content);
  EXPECT_EQ((*held)->identity(), (*HeldFile::open(file))->identity());
  test::write_file(home.home() / "new", content);
  std::filesystem::rename(home.home() / "new", file);
  EXPECT_NE((*held)->identity(), (*HeldFile::open(file))->identity());
}

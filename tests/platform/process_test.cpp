#include "platform/process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace velmora;

TEST(Process, RunCapturesBothStreamsAndTheExitCode) {
  auto r = process::run({"/bin/sh", {"-c", "printf 'a b'; printf err >&2; exit 3"}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->out, "a b");
  EXPECT_EQ(r->err, "err");
  EXPECT_EQ(r->exit_code, 3);
}

TEST(Process, ArgumentsAreNotInterpretedByAShell) {
  auto r = process::run({"printf", {"%s|", "$(echo hi)", "a;b"}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->out, "$(echo hi)|a;b|");
}

TEST(Process, MissingProgramIsAnError) {
  auto r = process::run({"/nonexistent/tool", {}});
  EXPECT_FALSE(r.ok());
  auto bare = process::run({"no-such-program-velmora", {}});
  EXPECT_FALSE(bare.ok());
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

TEST(Process, KillStopsARunningChild) {
  auto child = process::Child::spawn({"/bin/sh", {"-c", "sleep 30"}}, nullptr, nullptr);
  ASSERT_TRUE(child.ok()) << child.error();
  auto started = std::chrono::steady_clock::now();
  (*child)->kill();
  EXPECT_EQ((*child)->wait(), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

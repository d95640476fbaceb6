// The one rule of every line the program writes: whatever a text holds, a call
// is one line, and no terminal code gets through.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/log.h"
#include "support/files.h"
#include "support/log_capture.h"

using namespace velmora;

namespace {

struct Case {
  std::string text, line;
};

const Case kHostile[] = {
    // A page title through the downloader: a line of its own and colour codes.
    {"T\n[定时检查] FORGED\x1B[31mRED\x1B[0m\x01", "T\\n[定时检查] FORGED\\u001b[31mRED\\u001b[0m\\u0001"},
    // A NUL keeps the rest of the line.
    {std::string("a\0[FORGED] b", 12), "a\\u0000[FORGED] b"},
    {"\r\n\t\v\f\b\a", "\\r\\n\\t\\v\\f\\u0008\\u0007"},
    {"\x1B[2J\x7F", "\\u001b[2J\\u007f"},
    // C1: NEL, CSI and OSC as characters.
    {"nel\xC2\x85" "csi\xC2\x9B" "2Jst\xC2\x9D", "nel\\u0085csi\\u009b2Jst\\u009d"},
    {"sep\xE2\x80\xA8par\xE2\x80\xA9" "end", "sep\\u2028par\\u2029end"},
    // Bytes that start no character: as bytes, never eating the break after them.
    {"a\xFF" "b", "a\\xffb"},
    {"\x9B" "2J", "\\x9b2J"},             // a raw C1 byte
    {"\xC0\x8A", "\\xc0\\x8a"},           // an overlong line feed
    {"cut\xE2\x80\n[FORGED]", "cut\\xe2\\x80\\n[FORGED]"},
    {"abc\xE4\xB8", "abc\\xe4\\xb8"},
    // What is no control character stays: paths, Chinese, emoji, other marks.
    {"C:\\Users\\a.mp4 — 中文 \xF0\x9F\x98\x80 \xE2\x80\x8B", "C:\\Users\\a.mp4 — 中文 \xF0\x9F\x98\x80 \xE2\x80\x8B"},
    {"", ""},
};

TEST(Log, EveryControlCharacterAndLineSeparatorIsWrittenOut) {
  test::LogCapture log;
  for (const auto& c : kHostile) {
    log::line(c.text);
    log::error_line(c.text);
  }
  ASSERT_EQ(log.lines().size(), std::size(kHostile));
  ASSERT_EQ(log.error_lines().size(), std::size(kHostile));
  for (std::size_t i = 0; i < std::size(kHostile); ++i) {
    EXPECT_EQ(log.lines()[i], kHostile[i].line) << testing::PrintToString(kHostile[i].text);
    EXPECT_EQ(log.error_lines()[i], kHostile[i].line) << testing::PrintToString(kHostile[i].text);
  }
}

// The standard streams themselves: each call ends up as one whole line.
TEST(Log, OnTheStreamsEachCallIsOneLine) {
  auto dir = std::filesystem::temp_directory_path() / ("velmora-log-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  for (int fd : {1, 2}) {
    auto file = dir / ("stream-" + std::to_string(fd));
    std::fflush(nullptr);
    int saved = dup(fd);
    std::FILE* into = std::fopen(file.c_str(), "wb");
    ASSERT_NE(into, nullptr);
    dup2(fileno(into), fd);
    for (const auto& c : kHostile) fd == 1 ? log::line(c.text) : log::error_line(c.text);
    std::fflush(nullptr);
    dup2(saved, fd);
    close(saved);
    std::fclose(into);
    std::string expected;
    for (const auto& c : kHostile) expected += c.line + "\n";
    EXPECT_EQ(test::read_file(file), expected) << "fd " << fd;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

/*
 * Checks which page console messages are passed on to the log and in what form. console_line
 * decides by the source address and adds the "js: " prefix; escaping is left to the log's writer.
 */
#include "framework/console_lines.h"

#include <gtest/gtest.h>

#include "platform/log.h"
#include "support/log_capture.h"

using velmora::fw::console_line;

TEST(ConsoleLines, OnlyOurOwnScriptsAreHeard) {
  const char* others[] = {
      "https://www.example.com/app.js",
      "http://127.0.0.1:8080/page.html",
      "about:srcdoc",
      "data:text/html,<script>console.log(1)</script>",
      "blob:velmora://localhost/3f2a",
      "",  // evaluated code with no address of its own
      "velmora://localhost.example.com/a.js",
      "velmora://other/a.js",
      "asset://localhost/%2Ftmp%2Fa.html",
  };
  for (const char* source : others) EXPECT_FALSE(console_line(source, "x")) << source;
  for (const char* source : {"velmora://localhost/control/index.html", "VELMORA://localhost/shared/page.js",
                             "velmora://localhost/custom/player.html?source=cache&key=1"}) {
    EXPECT_EQ(console_line(source, "获取配置失败: x"), "js: 获取配置失败: x") << source;
  }
}

// The whole message, NUL and all, reaches the log's writer, which makes one line of it.
TEST(ConsoleLines, AMessageOfOursIsOneLineOfTheLog) {
  velmora::test::LogCapture log;
  // The explicit length of 27 bytes keeps the text after the NUL, and the last byte is not valid
  // UTF-8.
  const std::string message("a\r\nb\x1B[31m\0c\xE2\x80\xA8[BILIBILI] x\xFF", 27);
  auto line = console_line("velmora://localhost/wallpaper/index.html", message);
  ASSERT_TRUE(line);
  velmora::log::error_line(*line);
  EXPECT_EQ(log.error_lines(), std::vector<std::string>{"js: a\\r\\nb\\u001b[31m\\u0000c\\u2028[BILIBILI] x\\xff"});
}

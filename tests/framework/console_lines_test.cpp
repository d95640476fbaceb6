#include "framework/console_lines.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(console_line(source, "获取配置失败: x"), "获取配置失败: x") << source;
  }
}

TEST(ConsoleLines, EveryLineBreakIsWrittenOut) {
  const std::string own = "velmora://localhost/wallpaper/index.html";
  struct Case {
    std::string message, line;
  };
  const Case cases[] = {
      {"x\n[VIDEO_BROWSER] 窗口已关闭(Destroyed)", "x\\n[VIDEO_BROWSER] 窗口已关闭(Destroyed)"},
      {"a\r\nb\rc", "a\\r\\nb\\rc"},
      {"v\vf\f", "v\\vf\\f"},
      {"sep\xE2\x80\xA8par\xE2\x80\xA9nel\xC2\x85", "sep\\u2028par\\u2029nel\\u0085"},
      {"C:\\Users\\a.mp4 — 中文 \t tab", "C:\\Users\\a.mp4 — 中文 \t tab"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(console_line(own, c.message), c.line) << c.message;
}

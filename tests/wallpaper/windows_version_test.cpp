/*
 * Checks how the wallpaper code reads the Windows version, with the simulated desktop supplying
 * the answers. Each test resets the simulator, sets an answer and queries again, so nothing
 * carries over between cases. A failed lookup or call must give 10.0.19041, which does not count
 * as 24H2.
 */
#include "wallpaper/windows_version.h"

#include <gtest/gtest.h>

#include "platform/win32/simulated_desktop.h"

using namespace velmora;
using Kind = win32::sim::VersionAnswer::Kind;

TEST(WindowsVersion, ReadsTheKernelNumbersAndFallsBackWhenItCannot) {
  // The failing rows carry build 26100 on purpose: the expected 19041 proves that number is
  // ignored. 26099 misses the limit by one, and 6.3.26200 misses on its major.
  struct Case {
    const char* name;
    win32::sim::VersionAnswer answer;
    wallpaper::WindowsVersion expected;
    bool is_24h2;
  } cases[] = {
      {"24H2 first build", {Kind::Answer, 10, 0, 26100}, {10, 0, 26100}, true},
      {"last older build", {Kind::Answer, 10, 0, 26099}, {10, 0, 26099}, false},
      {"Windows 10", {Kind::Answer, 10, 0, 19045}, {10, 0, 19045}, false},
      {"no ntdll", {Kind::NoModule, 10, 0, 26100}, {10, 0, 19041}, false},
      {"no export", {Kind::NoExport, 10, 0, 26100}, {10, 0, 19041}, false},
      {"call fails", {Kind::CallFails, 10, 0, 26100}, {10, 0, 19041}, false},
      {"old major with a high build", {Kind::Answer, 6, 3, 26200}, {6, 3, 26200}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    win32::sim::reset();
    win32::sim::set_version(c.answer);
    EXPECT_EQ(wallpaper::query_windows_version(), c.expected);
    EXPECT_EQ(wallpaper::is_windows_11_24h2(), c.is_24h2);
  }
  win32::sim::reset();
}

TEST(WindowsVersion, IsReadAfreshOnEveryCall) {
  win32::sim::reset();
  EXPECT_EQ(wallpaper::query_windows_version().build, 19041u);
  win32::sim::set_version({Kind::Answer, 10, 0, 26200});
  EXPECT_EQ(wallpaper::query_windows_version().build, 26200u);
  EXPECT_TRUE(wallpaper::is_windows_11_24h2());
  win32::sim::reset();
}

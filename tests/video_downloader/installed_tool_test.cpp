// The installed copy as every run of the tool meets it, and the tools that are the
// user's own.
#include "video_downloader/installed_tool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/async_runtime.h"
#include "support/log_capture.h"
#include "support/temp_home.h"
#include "video_downloader/test_tools.h"
#include "video_downloader/tool_lookup.h"

using namespace velmora;
using namespace velmora::video_downloader;

namespace {

// A run's task once it has ended.
Json ended(test::DownloaderPage& page, const std::string& id) {
  for (int waited = 0; waited < 60000; waited += 10) {
    Json task = page.listed(id);
    if (task != nullptr && task["status"] != "Pending" && task["status"] != "Parsing" &&
        task["status"] != "Downloading")
      return task;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return nullptr;
}

}  // namespace

// A download started while the installed copy may not run fails with the reason,
// and the copy is never started.
TEST(InstalledTool, ADownloadWithACopyThatMayNotRunFailsWithTheReason) {
  test::TempHome home;
  test::PathGuard path{(home.home() / "no-tools-here").string()};
  test::FakeTool tool{home.home() / "tool-state"};
  tool.install_at(installed_tool_path());
  tool.set("title.out", "Clip\n");
  tool.set("download.create", "");
  std::filesystem::permissions(installed_tool_path(), std::filesystem::perms::all);
  test::LogCapture log;
  {
    test::DownloaderPage page;
    auto started = page.call("start_generic_download", {{"taskId", "t-1"},
                                                        {"url", "https://video.example/v/1"},
                                                        {"platform", "generic"},
                                                        {"formatId", "best"}});
    ASSERT_TRUE(started.ok) << started.text;
    Json task = ended(page, "t-1");
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task["status"], "Error");
    EXPECT_EQ(task["error"],
              "获取视频信息失败: 已安装的 yt-dlp 未通过检查（文件可被其他用户修改），为安全起见不会运行它");
    runtime::wait_idle();
  }
  EXPECT_TRUE(tool.calls().empty());
  EXPECT_TRUE(log.contains("[yt-dlp] 已安装的 yt-dlp 未通过检查，不予运行: 文件可被其他用户修改"));
}

// A tool on PATH is the user's choice: it runs as it is, whoever may write it.
TEST(InstalledTool, AToolOnPathRunsAsItIs) {
  test::TempHome home;
  auto bin = home.home() / "bin";
  test::PathGuard path{bin.string()};
  test::FakeTool tool{home.home() / "tool-state"};
  tool.install_at(bin / "yt-dlp");
  std::filesystem::permissions(bin / "yt-dlp", std::filesystem::perms::all);
  tool.set("version.out", "2023.03.04\n");
  test::DownloaderPage page;
  auto probe = page.call("check_ytdlp_exists");
  EXPECT_TRUE(probe.ok) << probe.text;
  EXPECT_EQ(probe.text, "\"2023.03.04\"");
  EXPECT_FALSE(std::filesystem::exists(install_record_path()));
}

TEST(ReleaseVersion, ReadsTheNumbersOfADateVersionOnly) {
  using V = std::vector<std::uint64_t>;
  EXPECT_EQ(release_version("2023.03.04"), (V{2023, 3, 4}));
  EXPECT_EQ(release_version("2023.11.16.1"), (V{2023, 11, 16, 1}));
  for (const char* other : {"", "2023.03", "2023.03.04.", "v2023.03.04", "2023.03.04 ", "2023-03-04",
                            "2023.03.04\n2023.03.05", "stable@2023.03.04"}) {
    EXPECT_EQ(release_version(other), std::nullopt) << other;
  }
}


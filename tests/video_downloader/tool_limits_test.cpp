// What a stand-in tool shows that a real one cannot be made to do: hang, flood, fall
// silent, exit 0 having written nothing. Every run ends with a reason, the tool's
// processes end with it, and nothing piles up.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/async_runtime.h"
#include "support/temp_home.h"
#include "video_downloader/installer.h"
#include "video_downloader/metadata.h"
#include "video_downloader/task_commands.h"
#include "video_downloader/test_tools.h"
#include "video_downloader/tool_args.h"
#include "video_downloader/tool_lookup.h"

using namespace velmora;
using namespace velmora::video_downloader;
using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

class ToolLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = tool_times();  // each test shortens the limit it shows, no other
    tool.install_at(installed_tool_path());
    downloads = home.data() / "Velmora" / "downloads";
  }
  void TearDown() override {
    tool.release();
    runtime::wait_idle();
    tool_times() = saved;
  }

  std::optional<GenericDownloadTask> task(const std::string& id) { return test::generic_task(id); }
  GenericDownloadTask finished(const std::string& id) {
    runtime::wait_idle();
    auto t = task(id);
    EXPECT_TRUE(t);
    return t.value_or(GenericDownloadTask{});
  }
  // The hanging run's shell, which the script names in "hanging".
  bool hanging_gone() {
    auto pid = test::read_file(tool.state() / "hanging");
    return !pid.empty() && !fs::exists("/proc/" + pid);
  }
  std::set<std::string> left_in_downloads() {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(downloads, ec)) names.insert(e.path().filename().string());
    return names;
  }

  ToolTimes saved;
  test::TempHome home;
  test::PathGuard path{(home.home() / "no-tools-here").string()};
  test::FakeTool tool{home.home() / "tool-state"};
  test::RecordingApp app;
  fs::path downloads;
};

}  // namespace

// The page checks the tool at each load: reloaded while "--version" hangs, it joins the
// check that runs instead of starting one more hung process each time.
TEST_F(ToolLimits, AHungVersionCheckIsSharedAndEndsAtItsLimit) {
  tool_times().version = 5s;  // room for the reloads to come while it hangs
  tool.set("version.hang", "");
  tool.set("version.out", "2099.01.01\n");
  auto first = std::async(std::launch::async, [] { return check_ytdlp_exists(); });
  ASSERT_TRUE(tool.wait_for("hanging"));
  std::vector<std::future<Result<std::string>>> reloads;
  for (int i = 0; i < 5; ++i) reloads.push_back(std::async(std::launch::async, [] { return check_ytdlp_exists(); }));
  EXPECT_EQ(first.get().error(), "yt-dlp 未找到");
  for (auto& r : reloads) EXPECT_EQ(r.get().error(), "yt-dlp 未找到");
  EXPECT_EQ(tool.calls().size(), 1u);
  EXPECT_TRUE(hanging_gone());
  // Once it has ended, the next check runs the tool again.
  tool.clear("version.hang");
  auto version = check_ytdlp_exists();
  ASSERT_TRUE(version.ok()) << version.error();
  EXPECT_EQ(*version, "2099.01.01");
  EXPECT_EQ(tool.calls().size(), 2u);
  EXPECT_EQ(tool.calls()[1], (std::vector<std::string>{"--ignore-config", "--version"}));
}

TEST_F(ToolLimits, ReadingAVideoThatHangsOrFloodsFailsWithItsReason) {
  tool_times().reading = 1s;
  tool.set("dump.hang", "");
  EXPECT_EQ(parse_generic_video("u").error(), "运行 yt-dlp 失败: 超过 1 秒没有结束，已停止");
  EXPECT_TRUE(hanging_gone());
  tool.clear("dump.hang");
  tool.set("dump.flood", "");
  tool_times().reading = saved.reading;  // the flood ends it, not the clock
  EXPECT_EQ(parse_generic_video("u").error(), "运行 yt-dlp 失败: 输出超过 32 MiB，已停止");
}

TEST_F(ToolLimits, ATitleRunThatHangsFailsTheTaskWithoutADownload) {
  tool_times().reading = 1s;
  tool.set("title.hang", "");
  start_generic_download(app, "t-1", "u", "p", "best");
  auto t = finished("t-1");
  EXPECT_EQ(t.status, GenericDownloadStatus::Error);
  EXPECT_EQ(t.error, "获取视频信息失败: 超过 1 秒没有结束，已停止");
  EXPECT_EQ(t.title, "");
  EXPECT_EQ(tool.calls().size(), 1u);
  EXPECT_TRUE(hanging_gone());
}

// Silent after its first progress line: first the speed says it waits, then the run
// stops at the stall limit and nothing of it stays.
TEST_F(ToolLimits, AStalledDownloadSaysSoThenFailsAtTheStallLimit) {
  tool_times().stall = 5s;  // well after the quiet notice
  tool_times().quiet = 300ms;
  tool.set("title.out", "Clip\n");
  tool.set("download.lines", "[download]  30.0% of 1MiB at 5.00KiB/s ETA 03:00\n");
  tool.set("download.partial", "");
  tool.set("download.hang", "");
  start_generic_download(app, "s-1", "u", "p", "best");
  ASSERT_TRUE(tool.wait_for("hanging"));
  std::optional<GenericDownloadTask> t;
  for (int waited = 0; waited < 10000; waited += 10) {
    t = task("s-1");
    if (t && t->speed == "等待数据...") break;
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(t);
  EXPECT_EQ(t->speed, "等待数据...");
  EXPECT_EQ(t->status, GenericDownloadStatus::Downloading);
  EXPECT_DOUBLE_EQ(t->progress, 30.0);
  auto failed = finished("s-1");
  EXPECT_EQ(failed.status, GenericDownloadStatus::Error);
  EXPECT_EQ(failed.error, "下载失败: 5 秒没有任何输出或进展，已停止");
  EXPECT_TRUE(hanging_gone());
  EXPECT_EQ(left_in_downloads(), std::set<std::string>{});
}

TEST_F(ToolLimits, ALineWithoutEndStopsTheDownload) {
  tool.set("title.out", "Clip\n");
  tool.set("download.flood", "");
  start_generic_download(app, "f-1", "u", "p", "best");
  auto failed = finished("f-1");
  EXPECT_EQ(failed.status, GenericDownloadStatus::Error);
  EXPECT_EQ(failed.error, "下载失败: 输出中的一行超过 64 KiB，已停止");
  EXPECT_TRUE(app.payloads("generic-download-progress").empty());
}

// Exit code 0 is no file: a tool that says it is done and wrote nothing fails the task.
TEST_F(ToolLimits, AToolThatExitsZeroHavingWrittenNothingFailsTheTask) {
  tool.set("title.out", "Clip\n");
  tool.set("download.lines", "[download] 100% of 1.00MiB in 00:00:01 at 1.00MiB/s\n");
  start_generic_download(app, "z-1", "u", "p", "best");
  auto failed = finished("z-1");
  EXPECT_EQ(failed.status, GenericDownloadStatus::Error);
  EXPECT_EQ(failed.error, "下载失败: yt-dlp 没有写出视频文件");
  EXPECT_EQ(failed.file_path, std::nullopt);
  EXPECT_TRUE(app.payloads("generic-download-completed").empty());
  EXPECT_EQ(left_in_downloads(), std::set<std::string>{});
}

// What a killed program's downloads left goes at the first use of the downloader; a
// running download's files are never touched.
TEST_F(ToolLimits, LeftoversOfAKilledProgramGoAtFirstUseAndARunningTasksStay) {
  test::write_file(downloads / ".yt-dlp-partial" / "1" / "video.mp4.part", "left by a killed program");
  test::write_file(downloads / ".yt-dlp-partial" / "4" / "video.f137.mp4", "left too");
  test::write_file(downloads / "Other.mp4.part", "not the generic downloader's");
  tool.set("title.out", "Clip\n");
  tool.set("download.partial", "");
  tool.set("download.lines", "[download]  30.0% of 1MiB at 5.00KiB/s ETA 03:00\n@wait\n");
  tool.set("download.create", "");
  create_video_downloader();
  EXPECT_FALSE(fs::exists(downloads / ".yt-dlp-partial"));
  start_generic_download(app, "l-1", "u", "p", "best");
  ASSERT_TRUE(tool.wait_paused());
  auto running = downloads / ".yt-dlp-partial" / "1" / "video.mp4.part";
  EXPECT_TRUE(fs::exists(running));
  create_video_downloader();
  EXPECT_TRUE(fs::exists(running));
  tool.release();
  auto done = finished("l-1");
  EXPECT_EQ(done.status, GenericDownloadStatus::Completed);
  EXPECT_EQ(done.file_path, (downloads / "Clip.mp4").string());
  EXPECT_EQ(left_in_downloads(), (std::set<std::string>{"Clip.mp4", "Other.mp4.part"}));
}

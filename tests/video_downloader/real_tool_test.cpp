// The Debian downloader tool end to end against a video made by ffmpeg and served
// slowly on 127.0.0.1, so its progress lines appear.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "framework/framework.h"
#include "platform/async_runtime.h"
#include "platform/process.h"
#include "support/fake_server.h"
#include "support/temp_home.h"
#include "video_downloader/download_run.h"
#include "video_downloader/metadata.h"
#include "video_downloader/task_commands.h"
#include "video_downloader/test_tools.h"
#include "video_downloader/tool_lookup.h"

using namespace velmora;
using namespace velmora::video_downloader;

namespace {

std::string make_clip(const std::filesystem::path& dir) {
  auto file = dir / "clip.mp4";
  auto made = process::run({"/usr/bin/ffmpeg",
                            {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                             "testsrc=size=320x240:rate=25", "-t", "3", "-c:v", "mpeg4", "-b:v", "2M",
                             file.string()}});
  if (!made || !made->success()) return {};
  return test::read_file(file);
}

class RealTool : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/bin/yt-dlp")) GTEST_SKIP() << "no /usr/bin/yt-dlp";
    clip = make_clip(home.home());
    ASSERT_GT(clip.size(), 50000u);
    server.server().Get("/media/clip.mp4", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(clip.size(), "video/mp4",
                               [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                 size_t n = std::min<size_t>(length, 8192);
                                 std::this_thread::sleep_for(std::chrono::milliseconds(15));
                                 sink.write(clip.data() + offset, n);
                                 return true;
                               });
    });
    server.start();
    url = server.base() + "/media/clip.mp4";
  }

  test::TempHome home;
  test::PathGuard path{"/usr/bin:/bin"};
  test::FakeServer server;
  std::string clip, url;
};

}  // namespace

TEST_F(RealTool, ReadsTheMetadataOfADirectLink) {
  auto info = parse_generic_video(url);
  ASSERT_TRUE(info.ok()) << info.error();
  Json parsed = Json::parse(*info);
  EXPECT_EQ(parsed["url"], url);
  EXPECT_EQ(parsed["title"], "clip");
  EXPECT_EQ(parsed["platform"], "generic");
  EXPECT_EQ(parsed["qualities"].size(), 4u);
}

TEST_F(RealTool, DownloadsIntoTheDownloadsFolderWithMovingProgress) {
  test::RecordingApp app;
  // A direct link has formats of unknown height: the choice must still match.
  start_generic_download(app, "real-1", url, "generic", "best[height<=?480]");
  runtime::wait_idle();

  auto table = generic_task_table();
  GenericDownloadTask task;
  {
    std::shared_lock lock(table->lock);
    task = table->entries.at("real-1").task;
  }
  ASSERT_EQ(task.status, GenericDownloadStatus::Completed) << task.error.value_or("");
  auto file = home.data() / "Velmora" / "downloads" / "clip.mp4";
  EXPECT_EQ(task.file_path, file.string());
  EXPECT_EQ(test::read_file(file), clip);

  // Progress read from the tool's own lines, rising, with a speed.
  std::vector<double> seen;
  for (const auto& p : app.payloads("generic-download-progress")) {
    auto update = parse_progress_line(p[1].get<std::string>());
    if (update) {
      seen.push_back(update->progress);
      EXPECT_TRUE(update->speed.has_value() || update->progress >= 99.0) << p[1];
    }
  }
  ASSERT_GE(seen.size(), 3u);
  EXPECT_LT(seen.front(), 50.0);
  EXPECT_DOUBLE_EQ(seen.back(), 99.0);
  EXPECT_EQ(app.payloads("generic-download-completed"), std::vector<Json>{"real-1"});
}

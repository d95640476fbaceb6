#include "video_downloader/download_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/async_runtime.h"
#include "support/log_capture.h"
#include "support/temp_home.h"
#include "video_downloader/task_commands.h"
#include "video_downloader/test_tools.h"
#include "video_downloader/output_names.h"
#include "video_downloader/tool_lookup.h"
#include "video_downloader/work_folder.h"

using namespace velmora;
using namespace velmora::video_downloader;

namespace {

const std::string kUa =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Safari/537.36";

class DownloadRun : public ::testing::Test {
 protected:
  void SetUp() override {
    tool.install_at(installed_tool_path());
    downloads = home.data() / "Velmora" / "downloads";
  }
  void TearDown() override { runtime::wait_idle(); }

  std::optional<GenericDownloadTask> task(const std::string& id) { return test::generic_task(id); }
  void lines(const std::vector<std::string>& all) {
    std::string text;
    for (const auto& l : all) text += l + "\n";
    tool.set("download.lines", text);
  }
  std::vector<Json> progress_events() { return app.payloads("generic-download-progress"); }

  test::TempHome home;
  test::PathGuard path{(home.home() / "no-tools-here").string()};
  test::FakeTool tool{home.home() / "tool-state"};
  test::RecordingApp app;
  std::filesystem::path downloads;
};

}  // namespace

TEST(ProgressLine, NumbersBeforeThePercentSignAndTheSpeedAfterAt) {
  struct Case {
    std::string line;
    std::optional<double> progress;
    std::optional<std::string> speed;
  } cases[] = {
      {"[download]  45.3% of   10.00MiB at    2.00MiB/s ETA 00:03", 45.3, "2.00MiB/s"},
      {" 45.3 % at 2.00MiB and more", 45.3, "2.00MiB/s"},
      {"[download] 100% of 1.00MiB in 00:00:00 at 3.5MiB/s", 99.0, std::nullopt},
      {"[info] 45.3% done", std::nullopt, std::nullopt},
      {"about 45% at 1MiB/s x", std::nullopt, std::nullopt},
      {"% at 1MiB/s x", std::nullopt, std::nullopt},
      {"no sign at 1MiB/s x", std::nullopt, std::nullopt},
      {"150%", 99.0, std::nullopt},
      {"-5%", -5.0, std::nullopt},
      {"+7.5e0%", 7.5, std::nullopt},
      {"inf%", 99.0, std::nullopt},
      {"NaN%", 99.0, std::nullopt},
      {"1e999%", 99.0, std::nullopt},
      {"1e-999%", 0.0, std::nullopt},
      {"50% at ", 50.0, std::nullopt},
      {"50% at 1MiB/s", 50.0, std::nullopt},
      {"50% cat x y", 50.0, "x/s"},
      // The tool's first line, before it has a speed.
      {"[download]   0.8% of  126.08KiB at  Unknown B/s ETA Unknown", 0.8, std::nullopt},
      // A body of unknown length: no percentage, the size so far and the speed.
      {"[download]    1.91MiB at  190.12KiB/s (00:00:10)", -1.0, "1.91MiB 190.12KiB/s"},
      {"[download]    1.00KiB at  Unknown B/s (00:00:00)", -1.0, "1.00KiB"},
      {"[download] 512B at 1.00KiB/s (00:00:00)", -1.0, "512B 1.00KiB/s"},
      {"    1.91MiB at  190.12KiB/s (00:00:10)", std::nullopt, std::nullopt},
      {"[download] Destination: /d/clip.mp4", std::nullopt, std::nullopt},
      {"[download] /d/12MB.mp4 has already been downloaded", std::nullopt, std::nullopt},
      {"[download] 12MB at", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto update = parse_progress_line(c.line);
    ASSERT_EQ(update.has_value(), c.progress.has_value()) << c.line;
    if (!update) continue;
    EXPECT_DOUBLE_EQ(update->progress, *c.progress) << c.line;
    EXPECT_EQ(update->speed, c.speed) << c.line;
  }
}

TEST(OutputTemplate, PercentSignsAreTakenLiterally) {
  EXPECT_EQ(output_template("/d/100%", "a%(title)s"), "/d/100%%/a%%(title)s.%(ext)s");
  EXPECT_EQ(output_template("/d", ""), "/d/.%(ext)s");
}

TEST(OutputName, AHiddenOrEmptyTitleGetsAVisibleNameAndNoFileIsReplaced) {
  test::TempHome home;
  auto dir = home.home() / "d";
  struct Case {
    std::string title, stem;
  } cases[] = {{".", "未知视频"}, {"..", "未知视频"}, {"", "未知视频"}, {". .hidden", "hidden"}, {"a.b.", "a.b."}};
  for (const auto& c : cases) EXPECT_EQ(OutputName::claim(dir, c.title).stem(), c.stem) << c.title;
  // What a killed run of an earlier build left beside the finished files holds no name.
  test::write_file(dir / "big.mp4.part", "left");
  test::write_file(dir / "big.mp4.ytdl", "left");
  EXPECT_EQ(OutputName::claim(dir, "big").stem(), "big");
  test::write_file(dir / "big.mp4", "done");
  EXPECT_EQ(OutputName::claim(dir, "big").stem(), "big (2)");
  // A file of that name came while the download ran: the next free name, nothing lost.
  auto name = OutputName::claim(dir, "Clip");
  test::write_file(dir / "Clip.mp4", "another's");
  test::write_file(home.home() / "done.mp4", "mine");
  auto placed = name.place(home.home() / "done.mp4");
  ASSERT_TRUE(placed.ok()) << placed.error();
  EXPECT_EQ(*placed, dir / "Clip (2).mp4");
  EXPECT_EQ(test::read_file(dir / "Clip.mp4"), "another's");
  EXPECT_EQ(test::read_file(dir / "Clip (2).mp4"), "mine");
}

TEST(WorkFolder, TheFinishedFileIsTheStemWithOneExtension) {
  test::TempHome home;
  auto downloads = home.home() / "d";
  auto work = WorkFolder::create(downloads);
  ASSERT_TRUE(work.ok()) << work.error();
  auto dir = work->path();
  EXPECT_EQ(dir.parent_path(), downloads / ".yt-dlp-partial");
  for (const char* partial : {"video.mp4.part", "video.f137.mp4", "video.temp.mp4", "video.mp4.ytdl", "videos.mp4"})
    test::write_file(dir / partial, "12345");
  std::filesystem::create_directories(dir / "video.mkv");
  EXPECT_EQ(work->finished_file("video"), std::nullopt);
  EXPECT_EQ(work->written(), 25u);
  test::write_file(dir / "video.webm", "done");
  EXPECT_EQ(work->finished_file("video"), dir / "video.webm");
  { auto gone = std::move(*work); }
  EXPECT_FALSE(std::filesystem::exists(downloads / ".yt-dlp-partial"));
}

TEST_F(DownloadRun, RunsTheToolOnceWritingTitleProgressAndEveryLineAsAnEvent) {
  test::LogCapture log;
  tool.set("title.out", "  My: Video 100%\n");
  lines({"[generic] Extracting URL: https://v.example/a.mp4",
         "[download] Destination: x",
         "[download]  45.3% of   10.00MiB at    2.00MiB/s ETA 00:03",
         "@wait",
         "[download] 100% of   10.00MiB in 00:00:05 at 2.00MiB/s"});
  tool.set("download.create", "");
  start_generic_download(app, "run-1", "-https://v.example/a.mp4", "site", "best[height<=?720]");

  ASSERT_TRUE(tool.wait_paused());
  // The tool has printed its third line; the run reads it on its own thread.
  for (int waited = 0; progress_events().size() < 3 && waited < 5000; waited += 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(progress_events().size(), 3u);
  auto mid = task("run-1");
  ASSERT_TRUE(mid);
  EXPECT_EQ(mid->status, GenericDownloadStatus::Downloading);
  EXPECT_EQ(mid->title, "My: Video 100%");
  EXPECT_DOUBLE_EQ(mid->progress, 45.3);
  EXPECT_EQ(mid->speed, "2.00MiB/s");
  tool.release();
  runtime::wait_idle();

  auto done = task("run-1");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, GenericDownloadStatus::Completed);
  EXPECT_DOUBLE_EQ(done->progress, 100.0);
  EXPECT_EQ(done->speed, "完成");
  auto file = downloads / "My_ Video 100%.mp4";
  EXPECT_EQ(done->file_path, file.string());
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(done->platform, "site");
  EXPECT_EQ(done->quality, "best[height<=?720]");

  // One run of the tool: it writes into a folder of the run's own, under a name that
  // holds nothing of the title, and writes the title there too.
  auto calls = tool.calls();
  ASSERT_EQ(calls.size(), 1u);
  auto work = downloads / ".yt-dlp-partial" / "1";
  std::string output = (work / "video").string() + ".%(ext)s";
  std::vector<std::string> download_args = {
      "--ignore-config", "--format", "best[height<=?720]", "--output", output, "--newline", "--no-playlist",
      "--playlist-items", "1", "--no-warnings", "--progress", "--user-agent", kUa, "--add-headers",
      "Accept-Language:zh-CN,zh;q=0.9,en;q=0.8", "--print-to-file", "pre_process:%(title)j",
      (work / "title.json").string(), "--", "-https://v.example/a.mp4"};
  EXPECT_EQ(calls[0], download_args);

  auto events = app.events();
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].payload, Json::array({"run-1", "[generic] Extracting URL: https://v.example/a.mp4"}));
  EXPECT_EQ(events[2].payload, Json::array({"run-1", "[download]  45.3% of   10.00MiB at    2.00MiB/s ETA 00:03"}));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(events[i].name, "generic-download-progress");
  EXPECT_EQ(events[4].name, "generic-download-completed");
  EXPECT_EQ(events[4].payload, "run-1");

  EXPECT_TRUE(log.contains("[下载开始] 任务 run-1: -https://v.example/a.mp4"));
  EXPECT_TRUE(log.contains("[下载路径] " + output));
  EXPECT_TRUE(log.contains("[yt-dlp] [download] Destination: x"));
  EXPECT_TRUE(log.contains("[下载完成] 任务 run-1 完成，文件: Some(\"" + file.string() + "\")"));
}

// A tool that cannot read the video ends before its title: the task fails with its
// reason and no file.
TEST_F(DownloadRun, AVideoTheToolCannotReadFailsWithItsReason) {
  test::LogCapture log;
  tool.set("title.err", "ERROR: [generic] Unable to download webpage: HTTP Error 404: Not Found\n");
  tool.set("title.code", "1");
  tool.set("download.create", "");
  start_generic_download(app, "run-2", "u", "p", "best");
  runtime::wait_idle();
  auto failed = task("run-2");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, GenericDownloadStatus::Error);
  EXPECT_EQ(failed->error, "下载失败: 视频不存在（404）。请检查链接是否正确。");
  EXPECT_EQ(failed->title, "");
  EXPECT_EQ(failed->file_path, std::nullopt);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(downloads), {}), 0);
}

// What the tool wrote as the title, as the task shows it and the file is named: a JSON
// text, trimmed, its inner line breaks kept, half a surrogate pair as U+FFFD; anything
// else, a text cut short or one larger than a title can be, is an unknown title.
TEST_F(DownloadRun, TheTitleIsTheTextTheToolWrote) {
  const std::string huge = "\"" + std::string((std::size_t(1) << 20) + 1, 'a') + "\"\n";
  const struct {
    std::string written, title, file;
  } cases[] = {
      {"\"\\u4e2d\\u6587 \\u300aA/B\\u300b\"\n", "中文 《A/B》", "中文 《A_B》.mp4"},
      {"\"  two\\nlines \"\n", "two\nlines", "two lines.mp4"},
      {"NA\n", "未知视频", "未知视频.mp4"},
      {"[\"list\"]\n", "未知视频", "未知视频.mp4"},
      {"\"cut sh", "未知视频", "未知视频.mp4"},
      {"\"\\ud83c\\udfac \\ud800 lone \\\\ud800\"\n", "🎬 \uFFFD lone \\ud800", "🎬 \uFFFD lone _ud800.mp4"},
      {huge, "未知视频", "未知视频.mp4"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written.substr(0, 40));
    tool.set("title.json", c.written);
    tool.set("download.create", "");
    std::string id = "title-" + std::to_string(++n);
    start_generic_download(app, id, "u", "p", "best");
    runtime::wait_idle();
    auto done = task(id);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->status, GenericDownloadStatus::Completed);
    EXPECT_EQ(done->title, c.title);
    EXPECT_EQ(done->file_path, (downloads / c.file).string());
    std::filesystem::remove_all(downloads);
  }
}

// A title of nothing but white space would make a hidden ".mp4" that no record points at.
TEST_F(DownloadRun, AnEmptyTitleIsNamedLikeAnUnknownVideo) {
  test::LogCapture log;
  tool.set("title.out", " \n");
  tool.set("download.create", "");
  start_generic_download(app, "run-3", "u", "p", "best");
  runtime::wait_idle();
  auto done = task("run-3");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, GenericDownloadStatus::Completed);
  auto file = downloads / "未知视频.mp4";
  EXPECT_EQ(done->file_path, file.string());
  EXPECT_EQ(test::read_file(file), "u");
  EXPECT_TRUE(log.contains("[下载完成] 任务 run-3 完成，文件: Some(\"" + file.string() + "\")"));
  EXPECT_EQ(app.payloads("generic-download-completed").size(), 1u);
}

TEST_F(DownloadRun, Failures) {
  // The download run exits with an error and says nothing: progress stays as last written.
  test::LogCapture log;
  tool.set("title.out", "T\n");
  lines({"[download]  12.5% of 1MiB at 1.00KiB/s ETA 01:00"});
  tool.set("download.code", "1");
  start_generic_download(app, "run-4", "u", "p", "best");
  runtime::wait_idle();
  auto failed = task("run-4");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, GenericDownloadStatus::Error);
  EXPECT_EQ(failed->error, "下载失败");
  EXPECT_DOUBLE_EQ(failed->progress, 12.5);
  EXPECT_EQ(failed->speed, "1.00KiB/s");
  EXPECT_TRUE(log.contains("[下载错误] 任务 run-4: 下载失败"));
  EXPECT_TRUE(app.payloads("generic-download-completed").empty());

  // No tool at all: it cannot start, and the video was never read.
  std::filesystem::remove(installed_tool_path());
  start_generic_download(app, "run-5", "u", "p", "best");
  runtime::wait_idle();
  auto missing = task("run-5");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, GenericDownloadStatus::Error);
  ASSERT_TRUE(missing->error);
  EXPECT_EQ(missing->error->rfind("获取视频信息失败: ", 0), 0u) << *missing->error;
  EXPECT_EQ(missing->title, "");
  EXPECT_DOUBLE_EQ(missing->progress, 0.0);
}

// The reason the tool gives is the task's, and its half-written files go.
TEST_F(DownloadRun, AFailedDownloadCarriesTheToolsReasonAndLeavesNoPartialFile) {
  tool.set("title.out", "T\n");
  tool.set("download.partial", "");
  tool.set("download.err", "ERROR: unable to download video data: HTTP Error 403: Forbidden\n");
  tool.set("download.code", "1");
  test::write_file(downloads / "T2.mp4.part", "another download's");
  start_generic_download(app, "run-7", "u", "p", "best");
  runtime::wait_idle();
  auto failed = task("run-7");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, GenericDownloadStatus::Error);
  EXPECT_EQ(failed->error, "下载失败: 访问被拒绝（403）。该网站可能需要登录或启用了反爬机制。");
  EXPECT_EQ(test::read_file(downloads / "T2.mp4.part"), "another download's");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(downloads), {}), 1);
}

TEST_F(DownloadRun, TwoVideosOfOneTitleGetAFileEach) {
  tool.set("title.out", "Clip\n");
  tool.set("download.create", "");
  start_generic_download(app, "same-1", "https://a.example/clip", "p", "best");
  runtime::wait_idle();
  start_generic_download(app, "same-2", "https://b.example/clip", "p", "best");
  runtime::wait_idle();
  auto first = task("same-1"), second = task("same-2");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->file_path, (downloads / "Clip.mp4").string());
  EXPECT_EQ(second->status, GenericDownloadStatus::Completed);
  EXPECT_EQ(second->file_path, (downloads / "Clip (2).mp4").string());
  EXPECT_EQ(test::read_file(downloads / "Clip.mp4"), "https://a.example/clip");
  EXPECT_EQ(test::read_file(downloads / "Clip (2).mp4"), "https://b.example/clip");
}

TEST_F(DownloadRun, ADownloadsFolderRemovedMeanwhileIsMadeAgain) {
  tool.set("title.out", "Clip\n");
  tool.set("title.wait", "");
  tool.set("download.create", "");
  start_generic_download(app, "gone-1", "u", "p", "best");
  ASSERT_TRUE(tool.wait_paused());
  std::filesystem::remove_all(downloads);
  tool.release();
  runtime::wait_idle();
  auto done = task("gone-1");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->file_path, (downloads / "Clip.mp4").string());
  EXPECT_EQ(test::read_file(downloads / "Clip.mp4"), "u");
}

TEST_F(DownloadRun, ABodyOfUnknownLengthShowsItsSizeAndSpeed) {
  tool.set("title.out", "T\n");
  lines({"[download]    1.00KiB at  Unknown B/s (00:00:00)", "[download]    1.91MiB at  190.12KiB/s (00:00:10)",
         "@wait", "[download] 100% of    2.00MiB in 00:00:11 at 186.00KiB/s"});
  tool.set("download.create", "");
  start_generic_download(app, "chunked-1", "u", "p", "best");
  ASSERT_TRUE(tool.wait_paused());
  for (int waited = 0; progress_events().size() < 2 && waited < 5000; waited += 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto mid = task("chunked-1");
  ASSERT_TRUE(mid);
  EXPECT_DOUBLE_EQ(mid->progress, -1.0);
  EXPECT_EQ(mid->speed, "1.91MiB 190.12KiB/s");
  tool.release();
  runtime::wait_idle();
  EXPECT_EQ(task("chunked-1")->status, GenericDownloadStatus::Completed);
}

TEST_F(DownloadRun, ALineThatIsNotUtf8EndsWhatIsRead) {
  tool.set("title.out", "T\n");
  lines({"[download]  10.0% of 1MiB at 1KiB/s x", "bad \xFF line", "[download]  90.0% of 1MiB at 9KiB/s x"});
  tool.set("download.create", "");
  start_generic_download(app, "run-6", "u", "p", "best");
  runtime::wait_idle();
  auto done = task("run-6");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, GenericDownloadStatus::Completed);
  EXPECT_EQ(progress_events().size(), 1u);
}

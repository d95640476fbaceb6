/*
 * Drives downloads from start to final task record with a scripted fake tool, and tests the
 * progress parser, the output naming and the work folder by themselves. A test first sets the
 * tool's title and download behaviour, then calls start_generic_download, whose work goes on in
 * the background. The tool runs once for the title and once for the download, which writes into a
 * work folder; the finished file then moves to a name made from the title. Results can be read
 * after runtime::wait_idle(), or while the tool is held at a pause.
 */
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

// Compared as a whole argument in the command lines below, so it has to match the program's own
// text byte for byte.
const std::string kUa =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Safari/537.36";

// Gives each test a home folder, a fake tool installed in it and an app that records events.
// Declaration order matters: home comes first because path and tool are built from it, and it is
// destroyed after them.
class DownloadRun : public ::testing::Test {
 protected:
  void SetUp() override {
    tool.install_at(installed_tool_path());
    downloads = home.data() / "Velmora" / "downloads";
  }
  // A run still in the background uses app, tool and the home folder, so it must end before these
  // members are destroyed.
  void TearDown() override { runtime::wait_idle(); }

  std::optional<GenericDownloadTask> task(const std::string& id) { return test::generic_task(id); }
  // Sets what the download run prints, one entry to a line. The entry "@wait" is not printed: it
  // holds the tool there until release().
  void lines(const std::vector<std::string>& all) {
    std::string text;
    for (const auto& l : all) text += l + "\n";
    tool.set("download.lines", text);
  }
  std::vector<Json> progress_events() { return app.payloads("generic-download-progress"); }

  test::TempHome home;
  // Points the search path at a folder under the temporary home that the fixture does not create,
  // so a tool installed on the machine is not picked up.
  test::PathGuard path{(home.home() / "no-tools-here").string()};
  test::FakeTool tool{home.home() / "tool-state"};
  test::RecordingApp app;
  std::filesystem::path downloads;
};

}  // namespace

TEST(ProgressLine, NumbersBeforeThePercentSignAndTheSpeedAfterAt) {
  // No progress means that the line gives no update at all; no speed means an update without one.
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
  // Progress read from a line stops at 99, so 100%, 150%, inf and NaN all give 99, while -5 passes
  // unchanged; -1 marks a body of unknown length. A speed counts only when more text follows it,
  // and one without "/s" gets it: "2.00MiB" becomes "2.00MiB/s". "Unknown B/s" gives none.
  for (const auto& c : cases) {
    auto update = parse_progress_line(c.line);
    ASSERT_EQ(update.has_value(), c.progress.has_value()) << c.line;
    // The ASSERT above has shown that both sides are empty here, so there is nothing further to
    // compare.
    if (!update) continue;
    EXPECT_DOUBLE_EQ(update->progress, *c.progress) << c.line;
    EXPECT_EQ(update->speed, c.speed) << c.line;
  }
}

TEST(OutputTemplate, PercentSignsAreTakenLiterally) {
  // The tool expands % fields in its output template, so those in folder and name are doubled. The
  // one field left for it to fill in is the extension.
  EXPECT_EQ(output_template("/d/100%", "a%(title)s"), "/d/100%%/a%%(title)s.%(ext)s");
  // The template adds no name of its own for an empty stem; avoiding a hidden file is left to
  // OutputName.
  EXPECT_EQ(output_template("/d", ""), "/d/.%(ext)s");
}

TEST(OutputName, AHiddenOrEmptyTitleGetsAVisibleNameAndNoFileIsReplaced) {
  test::TempHome home;
  auto dir = home.home() / "d";
  struct Case {
    std::string title, stem;
  } cases[] = {{".", "未知视频"}, {"..", "未知视频"}, {"", "未知视频"}, {". .hidden", "hidden"}, {"a.b.", "a.b."}};
  // Dots and blanks are stripped from the front, so ". .hidden" gives "hidden", while the final
  // dot of "a.b." stays. When nothing is left, the name for an unknown video is used.
  for (const auto& c : cases) EXPECT_EQ(OutputName::claim(dir, c.title).stem(), c.stem) << c.title;
  // What a killed run of an earlier build left beside the finished files holds no name.
  test::write_file(dir / "big.mp4.part", "left");
  test::write_file(dir / "big.mp4.ytdl", "left");
  EXPECT_EQ(OutputName::claim(dir, "big").stem(), "big");
  // A finished file does hold its name, and numbering starts at 2.
  test::write_file(dir / "big.mp4", "done");
  EXPECT_EQ(OutputName::claim(dir, "big").stem(), "big (2)");
  // A file of that name came while the download ran: the next free name, nothing lost.
  auto name = OutputName::claim(dir, "Clip");
  // Written after the claim, so the name was free when chosen and is taken when the file is
  // placed.
  test::write_file(dir / "Clip.mp4", "another's");
  test::write_file(home.home() / "done.mp4", "mine");
  auto placed = name.place(home.home() / "done.mp4");
  ASSERT_TRUE(placed.ok()) << placed.error();
  // place returns the path it really used, which can differ from the claimed stem.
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
  // Near misses for the stem "video": the first four have something between the stem and the last
  // extension, and "videos" is a different stem.
  for (const char* partial : {"video.mp4.part", "video.f137.mp4", "video.temp.mp4", "video.mp4.ytdl", "videos.mp4"})
    test::write_file(dir / partial, "12345");
  // A folder with a fitting name is not taken for the finished file.
  std::filesystem::create_directories(dir / "video.mkv");
  EXPECT_EQ(work->finished_file("video"), std::nullopt);
  // Five files of 5 bytes each make 25: partial files count towards the written size, and the
  // folder adds nothing.
  EXPECT_EQ(work->written(), 25u);
  test::write_file(dir / "video.webm", "done");
  EXPECT_EQ(work->finished_file("video"), dir / "video.webm");
  { auto gone = std::move(*work); }
  // The moved-to object has gone out of scope, taking its folder with it; the shared folder above
  // goes too once it is empty.
  EXPECT_FALSE(std::filesystem::exists(downloads / ".yt-dlp-partial"));
}

TEST_F(DownloadRun, RunsTitleThenDownloadWritingProgressAndEveryLineAsAnEvent) {
  test::LogCapture log;
  // The outer blanks and the line end test the trimming, the colon the file name and the percent
  // sign the template.
  tool.set("title.out", "  My: Video 100%\n");
  lines({"[generic] Extracting URL: https://v.example/a.mp4",
         "[download] Destination: x",
         "[download]  45.3% of   10.00MiB at    2.00MiB/s ETA 00:03",
         "@wait",
         "[download] 100% of   10.00MiB in 00:00:05 at 2.00MiB/s"});
  // Makes the fake tool write the output file, with the address it was given as content; tests
  // below use that to tell whose file they read.
  tool.set("download.create", "");
  // The address begins with a dash, so it would be read as an option if the command line did not
  // put "--" before it.
  start_generic_download(app, "run-1", "-https://v.example/a.mp4", "site", "best[height<=?720]");

  ASSERT_TRUE(tool.wait_paused());
  // The tool has printed its third line; the run reads it on its own thread.
  for (int waited = 0; progress_events().size() < 3 && waited < 5000; waited += 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // One event for each printed line, including the first two, which carry no progress.
  ASSERT_EQ(progress_events().size(), 3u);
  // Read while the tool is held at "@wait", so the values must come from the 45.3% line and not
  // from the end of the run.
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
  // The printed 100% counts as 99 while the run goes on; the full 100 is set with the completed
  // status.
  EXPECT_DOUBLE_EQ(done->progress, 100.0);
  EXPECT_EQ(done->speed, "完成");
  // The colon is replaced in the file name only; the record's title keeps it.
  auto file = downloads / "My_ Video 100%.mp4";
  EXPECT_EQ(done->file_path, file.string());
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(done->platform, "site");
  EXPECT_EQ(done->quality, "best[height<=?720]");

  auto calls = tool.calls();
  ASSERT_EQ(calls.size(), 2u);
  std::vector<std::string> title_args = {"--ignore-config", "--print", "title", "--no-playlist", "--playlist-items", "1",
                                         "--no-warnings", "--user-agent", kUa, "--",
                                         "-https://v.example/a.mp4"};
  // The whole list is compared, so an added, missing or moved argument fails here. "--" must stay
  // directly before the address.
  EXPECT_EQ(calls[0], title_args);
  // The tool writes into a folder of the run's own, under a name that holds nothing of
  // the title.
  std::string output = (downloads / ".yt-dlp-partial" / "1" / "video").string() + ".%(ext)s";
  std::vector<std::string> download_args = {
      "--ignore-config", "--format", "best[height<=?720]", "--output", output, "--newline", "--no-playlist",
      "--playlist-items", "1", "--no-warnings", "--progress", "--user-agent", kUa, "--add-headers",
      "Accept-Language:zh-CN,zh;q=0.9,en;q=0.8", "--", "-https://v.example/a.mp4"};
  EXPECT_EQ(calls[1], download_args);

  auto events = app.events();
  // Four printed lines and one completion. A progress payload is the pair of id and line, while
  // the completion carries the id alone.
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

TEST_F(DownloadRun, TitleRunFailingGivesTheUnknownTitle) {
  test::LogCapture log;
  tool.set("title.err", "ERROR: no title\n");
  // The tool did start and then failed, which costs only the title; a title run that cannot start
  // at all ends the task, as a later test shows.
  tool.set("title.code", "1");
  tool.set("download.create", "");
  start_generic_download(app, "run-2", "u", "p", "best");
  runtime::wait_idle();
  auto done = task("run-2");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->title, "未知视频");
  EXPECT_EQ(done->status, GenericDownloadStatus::Completed);
  EXPECT_EQ(done->file_path, (downloads / "未知视频.mp4").string());
  // The tool's message is logged in escaped form: its line end appears as a backslash and an n,
  // which keeps the entry on one line.
  EXPECT_TRUE(log.contains("[警告] 获取标题失败: ERROR: no title\\n"));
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
  // No download.err is set, so the task gets the general text without a reason after it.
  tool.set("download.code", "1");
  start_generic_download(app, "run-4", "u", "p", "best");
  runtime::wait_idle();
  auto failed = task("run-4");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, GenericDownloadStatus::Error);
  EXPECT_EQ(failed->error, "下载失败");
  // The values of the last progress line remain on the failed task; they are not reset to zero.
  EXPECT_DOUBLE_EQ(failed->progress, 12.5);
  EXPECT_EQ(failed->speed, "1.00KiB/s");
  EXPECT_TRUE(log.contains("[下载错误] 任务 run-4: 下载失败"));
  EXPECT_TRUE(app.payloads("generic-download-completed").empty());
}

// A tool that cannot start for the title run ends the task there, its title as the
// start left it: no download run follows.
TEST_F(DownloadRun, ATitleRunThatCannotStartFailsWithoutADownloadRun) {
  const struct {
    const char* what;
    std::filesystem::perms others;  // added to the installed copy's permissions
    bool remove;
    std::string error;  // the whole text, or its beginning when it ends in ": "
  } cases[] = {
      {"no tool at all", std::filesystem::perms::none, true, "获取视频信息失败: "},
      {"an installed copy others may change", std::filesystem::perms::others_write, false,
       "获取视频信息失败: 已安装的 yt-dlp 未通过检查（文件可被其他用户修改），为安全起见不会运行它"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts a fresh copy in place each round, because the round before removed it or changed its
    // permissions.
    tool.install_at(installed_tool_path());
    if (c.remove) {
      std::filesystem::remove(installed_tool_path());
    } else {
      std::filesystem::permissions(installed_tool_path(), c.others, std::filesystem::perm_options::add);
    }
    test::LogCapture log;
    std::string id = "unstarted-" + std::to_string(++n);
    start_generic_download(app, id, "u", "p", "best");
    runtime::wait_idle();
    auto failed = task(id);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, GenericDownloadStatus::Error);
    ASSERT_TRUE(failed->error);
    // Where the text ends in a cause that the test does not fix, the beginning is compared, and
    // the length check makes sure that some cause follows.
    if (c.error.ends_with(": ")) {
      EXPECT_TRUE(failed->error->starts_with(c.error) && failed->error->size() > c.error.size()) << *failed->error;
    } else {
      EXPECT_EQ(*failed->error, c.error);
    }
    EXPECT_EQ(failed->title, "");
    EXPECT_DOUBLE_EQ(failed->progress, 0.0);
    EXPECT_EQ(failed->speed, "");
    EXPECT_TRUE(log.contains("[下载错误] 任务 " + id + ": " + *failed->error));
    // The path is logged for the download run, so its absence shows that the task ended before
    // that step. The empty call list shows that the tool was not run for the title either.
    EXPECT_FALSE(log.contains("[下载路径]"));
    EXPECT_TRUE(tool.calls().empty());
    EXPECT_TRUE(progress_events().empty());
  }
  // Neither round got as far as making a work folder.
  EXPECT_FALSE(std::filesystem::exists(downloads / ".yt-dlp-partial"));
}

// The title is what the title run printed, trimmed at both ends with its inner line
// breaks kept, invalid bytes as U+FFFD; the file is named after its safe form.
TEST_F(DownloadRun, TheTitleIsWhatTheTitleRunPrinted) {
  // The title and the file name part ways here: a slash stays in the title but becomes "_" in the
  // file, and an inner line break becomes a space. The ideographic space U+3000 is trimmed like an
  // ordinary blank.
  const struct {
    std::string printed, title, file;
  } cases[] = {
      {"中文 《A/B》\n", "中文 《A/B》", "中文 《A_B》.mp4"},
      {"  two\nlines \r\n", "two\nlines", "two lines.mp4"},
      {"bad \xFF byte\n", "bad \uFFFD byte", "bad \uFFFD byte.mp4"},
      {"\u3000no line end", "no line end", "no line end.mp4"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    tool.set("title.out", c.printed);
    tool.set("download.create", "");
    std::string id = "title-" + std::to_string(++n);
    start_generic_download(app, id, "u", "p", "best");
    runtime::wait_idle();
    auto done = task(id);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->status, GenericDownloadStatus::Completed);
    EXPECT_EQ(done->title, c.title);
    EXPECT_EQ(done->file_path, (downloads / c.file).string());
    // The next round starts without a downloads folder, so no earlier file can affect its name.
    std::filesystem::remove_all(downloads);
  }
}

// The reason the tool gives is the task's, and its half-written files go.
TEST_F(DownloadRun, AFailedDownloadCarriesTheToolsReasonAndLeavesNoPartialFile) {
  tool.set("title.out", "T\n");
  // Makes the tool leave half-written output behind before it fails.
  tool.set("download.partial", "");
  tool.set("download.err", "ERROR: unable to download video data: HTTP Error 403: Forbidden\n");
  tool.set("download.code", "1");
  // A partial file of a neighbouring name, lying directly in the downloads folder: cleaning up
  // after this run must not touch it.
  test::write_file(downloads / "T2.mp4.part", "another download's");
  start_generic_download(app, "run-7", "u", "p", "best");
  runtime::wait_idle();
  auto failed = task("run-7");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, GenericDownloadStatus::Error);
  // The 403 in the tool's error output selects this text, which is shown after the general failure
  // message in place of the raw line.
  EXPECT_EQ(failed->error, "下载失败: 访问被拒绝（403）。该网站可能需要登录或启用了反爬机制。");
  EXPECT_EQ(test::read_file(downloads / "T2.mp4.part"), "another download's");
  // The neighbour's file is the single entry left, so this run's work folder and the folder above
  // it are gone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(downloads), {}), 1);
}

TEST_F(DownloadRun, TwoVideosOfOneTitleGetAFileEach) {
  tool.set("title.out", "Clip\n");
  tool.set("download.create", "");
  start_generic_download(app, "same-1", "https://a.example/clip", "p", "best");
  // The first run has to finish before the second starts, so that its file is already there when
  // the second name is chosen.
  runtime::wait_idle();
  start_generic_download(app, "same-2", "https://b.example/clip", "p", "best");
  runtime::wait_idle();
  auto first = task("same-1"), second = task("same-2");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->file_path, (downloads / "Clip.mp4").string());
  EXPECT_EQ(second->status, GenericDownloadStatus::Completed);
  EXPECT_EQ(second->file_path, (downloads / "Clip (2).mp4").string());
  // The content is the address of each run, which shows that the second download neither replaced
  // the first file nor was mixed up with it.
  EXPECT_EQ(test::read_file(downloads / "Clip.mp4"), "https://a.example/clip");
  EXPECT_EQ(test::read_file(downloads / "Clip (2).mp4"), "https://b.example/clip");
}

TEST_F(DownloadRun, ADownloadsFolderRemovedMeanwhileIsMadeAgain) {
  tool.set("title.out", "Clip\n");
  // Holds the tool in the title run, so the folder is removed after the start but before the
  // download run needs it.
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
  // The first line has no speed yet and would give the size alone; the second gives size and
  // speed, the values expected at the pause.
  lines({"[download]    1.00KiB at  Unknown B/s (00:00:00)", "[download]    1.91MiB at  190.12KiB/s (00:00:10)",
         "@wait", "[download] 100% of    2.00MiB in 00:00:11 at 186.00KiB/s"});
  tool.set("download.create", "");
  start_generic_download(app, "chunked-1", "u", "p", "best");
  ASSERT_TRUE(tool.wait_paused());
  for (int waited = 0; progress_events().size() < 2 && waited < 5000; waited += 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Relies on the record being updated before the event for the same line goes out: once two
  // events are seen, the second line's values must be readable.
  auto mid = task("chunked-1");
  ASSERT_TRUE(mid);
  EXPECT_DOUBLE_EQ(mid->progress, -1.0);
  EXPECT_EQ(mid->speed, "1.91MiB 190.12KiB/s");
  tool.release();
  runtime::wait_idle();
  // A progress of -1 on the way does not keep the task from completing.
  EXPECT_EQ(task("chunked-1")->status, GenericDownloadStatus::Completed);
}

TEST_F(DownloadRun, ALineThatIsNotUtf8EndsWhatIsRead) {
  tool.set("title.out", "T\n");
  // The middle line holds the byte 0xFF, which cannot occur in UTF-8; a well-formed line follows
  // it to show whether reading goes on.
  lines({"[download]  10.0% of 1MiB at 1KiB/s x", "bad \xFF line", "[download]  90.0% of 1MiB at 9KiB/s x"});
  tool.set("download.create", "");
  start_generic_download(app, "run-6", "u", "p", "best");
  runtime::wait_idle();
  auto done = task("run-6");
  ASSERT_TRUE(done);
  // The unread lines do not make the run fail, since the tool ended without an error and left its
  // file.
  EXPECT_EQ(done->status, GenericDownloadStatus::Completed);
  // The first line alone became an event: neither the bad line nor the good one after it was
  // passed on.
  EXPECT_EQ(progress_events().size(), 1u);
}

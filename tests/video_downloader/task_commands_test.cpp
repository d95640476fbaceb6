/*
 * Calls the downloader's commands by name through a headless app and checks both the text they
 * answer and the task list a page would read. The tests steer the fake tool with files in its
 * state folder, which must be in place before the run that needs them. A start command answers
 * before its run is over, so a test waits for a pause, an emitted event or an idle runtime before
 * it looks at the task.
 */
#include "video_downloader/commands.h"

#include <gtest/gtest.h>

#include <set>

#include "framework/headless/headless_app.h"
#include "platform/async_runtime.h"
#include "support/log_capture.h"
#include "support/temp_home.h"
#include "video_downloader/test_tools.h"
#include "video_downloader/tool_lookup.h"

using namespace velmora;

namespace {

// The downloader page's side: its commands through the command table of a
// headless program, the tool a fake one.
class TaskCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    page.emplace();
    tool.install_at(video_downloader::installed_tool_path());
    // These two files make the default run succeed: the title run prints "Clip", and
    // download.create counts by existing, so its content is empty. A test changes single files to
    // get another ending.
    tool.set("title.out", "Clip\n");
    tool.set("download.create", "");
  }
  void TearDown() override {
    // Release comes first because a paused tool loops until "go" exists, and the idle wait would
    // wait for it. The page goes last, since a run that is still ending may use its app.
    tool.release();
    runtime::wait_idle();
    page.reset();
  }

  fw::headless::CallOutcome call(const std::string& name, const Json& args = Json::object()) {
    return page->call(name, args);
  }
  Json start(const std::string& id) {
    auto out = call("start_generic_download",
                    {{"taskId", id}, {"url", "https://v.example/" + id}, {"platform", "generic"},
                     {"formatId", "best[height<=?480]"}});
    EXPECT_TRUE(out.settled && out.ok) << out.text;
    return Json::parse(out.text);
  }
  Json listed(const std::string& id) { return page->listed(id); }
  std::size_t completions(const std::string& id) { return page->completions(id); }
  fw::headless::HeadlessApp& app() { return page->app(); }

  // Order matters: path and tool take their folders from home, so home must be built before them
  // and destroyed after them.
  test::TempHome home;
  test::PathGuard path{(home.home() / "no-tools-here").string()};
  test::FakeTool tool{home.home() / "tool-state"};
  std::optional<test::DownloaderPage> page;
};

}  // namespace

TEST_F(TaskCommands, StartAnswersAtOnceAndTheRunCompletes) {
  // Holding the title run keeps the task in its first state long enough to read it; without the
  // pause it could already be past "Parsing".
  tool.set("title.wait", "");
  EXPECT_EQ(start("c-1"), nullptr);
  ASSERT_TRUE(tool.wait_paused());
  Json t = listed("c-1");
  EXPECT_EQ(t["status"], "Parsing");
  EXPECT_EQ(t["quality"], "best[height<=?480]");
  EXPECT_EQ(t["platform"], "generic");
  EXPECT_EQ(t["thumbnail"], nullptr);
  EXPECT_EQ(t["file_path"], nullptr);
  EXPECT_EQ(t["error"], nullptr);
  tool.release();
  ASSERT_TRUE(app().wait_for_emit("generic-download-completed"));
  runtime::wait_idle();
  t = listed("c-1");
  EXPECT_EQ(t["status"], "Completed");
  EXPECT_EQ(t["progress"], 100.0);
  EXPECT_EQ(t["file_path"], (home.data() / "Velmora" / "downloads" / "Clip.mp4").string());
}

TEST_F(TaskCommands, CancelStopsTheToolAndTheTaskStaysCancelled) {
  test::LogCapture log;
  // The pause sits between the two lines and is not released before the checks, so the 60% line is
  // not printed and the progress must stay at 30.0.
  tool.set("download.lines", "[download]  30.0% of 1MiB at 5KiB/s x\n@wait\n[download]  60.0% of 1MiB at 5KiB/s x\n");
  tool.set("download.partial", "");
  // Other downloads' files, finished or not, stay.
  auto downloads = home.data() / "Velmora" / "downloads";
  // These names start like Clip.mp4, so a cleanup that matched by the bare title would remove them
  // and fail the set comparison below.
  for (const char* other : {"Clip (2).mp4.part", "Clipper.mp4", "Clip_64.mp4"}) test::write_file(downloads / other, other);
  start("c-2");
  ASSERT_TRUE(tool.wait_paused());
  ASSERT_TRUE(app().wait_for_emit("generic-download-progress"));  // the 30% line was read
  auto cancelled = call("cancel_generic_download", {{"taskId", "c-2"}});
  EXPECT_TRUE(cancelled.ok);
  EXPECT_EQ(cancelled.text, "null");
  // The tool is stopped: the run ends without the tool being let go on.
  runtime::wait_idle();
  Json t = listed("c-2");
  EXPECT_EQ(t["status"], "Cancelled");
  EXPECT_EQ(t["progress"], 30.0);
  EXPECT_EQ(completions("c-2"), 0u);
  EXPECT_TRUE(log.contains("[下载取消] 任务 c-2"));
  // The partial file and the tool's state file of this task are gone.
  std::set<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(downloads)) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"Clip (2).mp4.part", "Clipper.mp4", "Clip_64.mp4"}));
}

TEST_F(TaskCommands, CancelDuringTheTitleRunIsNotOverwritten) {
  tool.set("title.wait", "");
  start("c-3");
  ASSERT_TRUE(tool.wait_paused());
  EXPECT_TRUE(call("cancel_generic_download", {{"taskId", "c-3"}}).ok);
  runtime::wait_idle();
  EXPECT_EQ(listed("c-3")["status"], "Cancelled");
  // The one recorded call is the title run; a download would have added a second one with
  // --format.
  EXPECT_EQ(tool.calls().size(), 1u);  // no download run followed
}

TEST_F(TaskCommands, RemoveStopsTheRunAndForgetsTheTask) {
  tool.set("download.lines", "[download]  30.0% of 1MiB at 5KiB/s x\n@wait\n");
  start("c-4");
  ASSERT_TRUE(tool.wait_paused());
  auto removed = call("remove_generic_task", {{"taskId", "c-4"}});
  EXPECT_TRUE(removed.ok);
  EXPECT_EQ(removed.text, "null");
  runtime::wait_idle();
  // Read after the idle wait, so a run that put its task back while ending would be seen.
  EXPECT_EQ(listed("c-4"), nullptr);
  EXPECT_EQ(completions("c-4"), 0u);
  // Unknown ids: remove answers null, cancel an error.
  EXPECT_EQ(call("remove_generic_task", {{"taskId", "never"}}).text, "null");
  auto unknown = call("cancel_generic_download", {{"taskId", "c-4"}});
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.text, "任务不存在");
}

TEST_F(TaskCommands, StartingTheSameIdAgainReplacesTheTaskAndItsRun) {
  tool.set("title.wait", "");
  start("c-5");
  ASSERT_TRUE(tool.wait_paused());
  auto second = call("start_generic_download",
                     {{"taskId", "c-5"}, {"url", "https://v.example/second"}, {"platform", "other"},
                      {"formatId", "best"}});
  ASSERT_TRUE(second.ok);
  tool.clear("title.wait");
  tool.release();
  runtime::wait_idle();
  Json t = listed("c-5");
  EXPECT_EQ(t["url"], "https://v.example/second");
  EXPECT_EQ(t["platform"], "other");
  EXPECT_EQ(t["status"], "Completed");
  // Both runs carry the same id, so a first run that went on to its end would show here as a
  // second completion.
  EXPECT_EQ(completions("c-5"), 1u);
}

TEST_F(TaskCommands, CancelOfAFinishedTaskMarksItAndKeepsItsError) {
  tool.set("download.code", "1");
  start("c-6");
  runtime::wait_idle();
  ASSERT_EQ(listed("c-6")["status"], "Error");
  EXPECT_TRUE(call("cancel_generic_download", {{"taskId", "c-6"}}).ok);
  Json t = listed("c-6");
  EXPECT_EQ(t["status"], "Cancelled");
  EXPECT_EQ(t["error"], "下载失败");
}

TEST_F(TaskCommands, ArgumentsAreCheckedBeforeTheBodyRuns) {
  auto missing = call("start_generic_download", {{"taskId", "c-7"}, {"url", "u"}, {"platform", "p"}});
  EXPECT_FALSE(missing.ok);
  // rfind limited to position 0 is a prefix test, so the rest of the message is left open.
  EXPECT_EQ(missing.text.rfind("invalid args `formatId` for command `start_generic_download`", 0), 0u)
      << missing.text;
  EXPECT_EQ(listed("c-7"), nullptr);
  auto mistyped = call("parse_generic_video", {{"url", 5}});
  EXPECT_FALSE(mistyped.ok);
  EXPECT_EQ(mistyped.text.rfind("invalid args `url`", 0), 0u) << mistyped.text;
}

TEST_F(TaskCommands, ToolAndMetadataCommandsAnswerJson) {
  tool.set("version.out", "2099.01.01\n");
  auto exists = call("check_ytdlp_exists");
  EXPECT_TRUE(exists.ok);
  EXPECT_EQ(exists.text, "\"2099.01.01\"");
  tool.set("dump.out", "{\"title\":\"T\"}");
  auto info = call("parse_generic_video", {{"url", "u"}});
  ASSERT_TRUE(info.ok) << info.text;
  EXPECT_EQ(Json::parse(info.text)["title"], "T");
  // dump.out still holds the JSON from above, so the error must win over output that parses.
  tool.set("dump.code", "1");
  tool.set("dump.err", "HTTP Error 404");
  EXPECT_EQ(call("parse_generic_video", {{"url", "u"}}).text, "视频不存在（404）。请检查链接是否正确。");
}

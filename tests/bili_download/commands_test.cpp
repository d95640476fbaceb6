// The command rows as a page calls them, the video library, and setting a
// downloaded file as the wallpaper.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>
#include <utility>

#include "bili_download/commands.h"
#include "bili_download/fake_site.h"
#include "bili_download/task_table.h"
#include "bili_download/video_library.h"
#include "framework/headless/headless_app.h"
#include "core/config/app_state.h"
#include "core/config/config_json.h"
#include "platform/async_runtime.h"
#include "platform/json.h"
#include "support/log_capture.h"

namespace velmora::bili_download {
namespace {

namespace fs = std::filesystem;
using test::Answer;

// What a command answered: ok with the JSON given to resolve, or not ok with the text given to
// reject. call() also uses the second form, with the text "timeout", when no answer came.
struct Outcome {
  bool ok = false;
  std::string text;
};

// Stands in for a page's call and turns the answer into a future that the test can wait on.
// future() may be taken once per object, because std::promise throws on a second get_future.
class TestInvoke : public fw::Invoke {
 public:
  TestInvoke(std::string name, std::string args) : name_(std::move(name)), args_(std::move(args)) {}
  const std::string& command() const override { return name_; }
  const std::string& args_json() const override { return args_; }
  const std::string& window_label() const override { return label_; }
  void resolve(std::string json) override { settle(true, std::move(json)); }
  void reject(std::string error) override { settle(false, std::move(error)); }
  std::future<Outcome> future() { return promise_.get_future(); }

 private:
  // The first answer wins. A second set_value on the same promise would throw, so call_once drops
  // any later resolve or reject, from whichever thread it comes.
  void settle(bool ok, std::string text) {
    std::call_once(once_, [&] { promise_.set_value({ok, std::move(text)}); });
  }
  std::string name_, args_, label_ = "control";
  std::promise<Outcome> promise_;
  std::once_flag once_;
};

// Sends commands through a real command table to a headless app, with FakeSite in place of the
// video site. The shared home and the object behind bili_downloader() outlive a single test, so
// SetUp clears tasks, downloaded files and the stored config instead of relying on the test
// before.
class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site.use_in(test::shared_home());
    test::logout();
    add_bili_download_commands(table);
    // A row left in the shared table would show up in the tests that expect an empty task list or
    // exactly one task.
    for (const auto& t : bili_downloader().tasks->snapshot()) bili_downloader().tasks->remove(t.id);
    spec.state.manage(std::make_shared<config::AppState>());
    app = std::make_unique<fw::headless::HeadlessApp>(spec);
    downloads = bili_downloader().downloads_dir;
    std::error_code ec;
    fs::remove_all(downloads, ec);
    fs::create_directories(downloads);
    // Some tests need the config to be absent: one checks the defaults used without a file,
    // another proves that a refused call wrote nothing. A file that is already missing is no error
    // here.
    fs::remove(known_folder_config(), ec);
  }
  void TearDown() override {
    // Background runs must end before their rows are removed and the site is destroyed. A test
    // that holds an answer back for long therefore has to release it before it ends.
    runtime::wait_idle();
    for (const auto& t : bili_downloader().tasks->snapshot()) bili_downloader().tasks->remove(t.id);
  }
  static fs::path known_folder_config() {
    return test::shared_home().data() / "VelmoraDesktop" / "config.json";
  }
  // Sends one command and waits up to 10 s for its answer, so a command that never answers fails
  // the caller's checks instead of hanging the run. The local invoke keeps the promise alive
  // during the wait; were it destroyed unanswered, get() would throw.
  Outcome call(const std::string& name, const Json& args = Json::object()) {
    auto invoke = std::make_shared<TestInvoke>(name, args.dump());
    auto future = invoke->future();
    EXPECT_TRUE(table.dispatch(*app, invoke)) << name;
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return {false, "timeout"};
    return future.get();
  }
  // Makes a file of size bytes below the downloads folder, with the subfolders that name contains.
  // The stream is a temporary, so the file is written and closed before the path is returned.
  fs::path make_file(const std::string& name, std::size_t size = 0) {
    fs::path p = downloads / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << std::string(size, 'x');
    return p;
  }

  test::FakeSite site;
  ipc::CommandTable table;
  fw::AppSpec spec;
  // Declared after spec and table, so it is destroyed before them.
  std::unique_ptr<fw::headless::HeadlessApp> app;
  fs::path downloads;
};

TEST_F(CommandsTest, ArgumentsAreCheckedBeforeAnythingRuns) {
  struct Case {
    std::string command;
    Json args;
    std::string error;
  } cases[] = {
      {"start_bili_download", {{"taskId", "a"}, {"bvid", "BV1"}, {"quality", 80.5}},
       "invalid args `quality` for command `start_bili_download`: invalid type: floating point "
       "`80.5`, expected i32"},
      {"start_bili_download", {{"taskId", "a"}, {"bvid", "BV1"}, {"quality", "80"}},
       "invalid args `quality` for command `start_bili_download`: invalid type: string \"80\", "
       "expected i32"},
      {"start_bili_download", {{"bvid", "BV1"}, {"quality", 80}},
       "invalid args `taskId` for command `start_bili_download`: command start_bili_download "
       "missing required key taskId"},
      {"cancel_bili_download", {{"taskId", 5}},
       "invalid args `taskId` for command `cancel_bili_download`: invalid type: integer `5`, "
       "expected a string"},
      {"search_bili_videos", {{"keyword", "k"}},
       "invalid args `page` for command `search_bili_videos`: command search_bili_videos missing "
       "required key page"},
      {"set_bili_video_as_wallpaper", {{"filePath", "/x.mp4"}},
       "invalid args `title` for command `set_bili_video_as_wallpaper`: command "
       "set_bili_video_as_wallpaper missing required key title"},
  };
  for (const auto& c : cases) {
    auto r = call(c.command, c.args);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, c.error);
  }
  // The refused starts above left no row in the table and sent nothing to the site.
  EXPECT_EQ(call("get_bili_download_tasks").text, "[]");
  EXPECT_TRUE(site.requests().empty());
}

TEST_F(CommandsTest, StartAnswersAtOnceAndTheListShowsTheTask) {
  // The information answer is held after its first byte: the download stays in Parsing
  // until the test lets it go, however slow the machine.
  Answer held;
  held.body = R"({"code":0,"data":{}})";
  held.chunk_size = 1;
  held.chunk_delay = std::chrono::hours(1);
  site.set("/x/web-interface/view", held);
  // 2147483647 is the largest i32, the type that the argument errors name for quality. It has to
  // come back unchanged in the list.
  auto started = call("start_bili_download", {{"taskId", "1700000000000"}, {"bvid", "BV1xx411c7mD"},
                                              {"quality", 2147483647}});
  ASSERT_TRUE(started.ok);
  EXPECT_EQ(started.text, "null");
  auto listed = Json::parse(call("get_bili_download_tasks").text);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], "1700000000000");
  EXPECT_EQ(listed[0]["quality"], 2147483647);
  // Which of the two shows depends on whether the background run has already begun.
  EXPECT_TRUE(listed[0]["status"] == "Pending" || listed[0]["status"] == "Parsing");

  EXPECT_EQ(call("cancel_bili_download", {{"taskId", "1700000000000"}}).text, "null");
  EXPECT_EQ(Json::parse(call("get_bili_download_tasks").text)[0]["status"], "Cancelled");
  // Let go only after the cancel, so the run gets its information when the task is already
  // stopped. The answer has no cid, so a run that ignored the cancel would end in an error and
  // overwrite Cancelled, which the next status check would catch.
  site.release("/x/web-interface/view");
  runtime::wait_idle();  // the stopped run goes no further than its information request
  EXPECT_EQ(Json::parse(call("get_bili_download_tasks").text)[0]["status"], "Cancelled");
  EXPECT_TRUE(site.requests_to("/x/player/playurl").empty());
  // An unknown id is not an error for cancel or remove: both answer null, just as for a known one.
  EXPECT_EQ(call("cancel_bili_download", {{"taskId", "nope"}}).text, "null");
  EXPECT_EQ(call("remove_bili_task", {{"taskId", "nope"}}).text, "null");
  EXPECT_EQ(call("remove_bili_task", {{"taskId", "1700000000000"}}).text, "null");
  EXPECT_EQ(call("get_bili_download_tasks").text, "[]");
}

TEST_F(CommandsTest, ParseSearchAndProxyRowsAnswerJson) {
  site.set_json("/x/web-interface/view", R"({"code":0,"data":{"title":"t","duration":61}})");
  site.set_json("/x/web-interface/search/all/v2", R"({"code":0,"data":{"result":[]}})");
  Answer img;
  img.body = std::string("\x01\x02", 2);
  site.set("/i.jpg", img);
  // The login has to come before the parse: the seven qualities belong to a logged-in user, and
  // the cookie is checked on the requests below.
  test::login_with_cookie("SESSDATA=s");
  auto info = call("parse_bili_video", {{"bvid", "BV1xx411c7mD"}});
  ASSERT_TRUE(info.ok) << info.text;
  EXPECT_EQ(Json::parse(info.text)["qualities"].size(), 7u);
  EXPECT_EQ(Json::parse(info.text)["duration"], "01:01");
  EXPECT_EQ(site.requests_to("/x/web-interface/view")[0].cookie, "SESSDATA=s");
  EXPECT_EQ(call("search_bili_videos", {{"keyword", "k"}, {"page", 1}}).text, "[]");
  // The image comes back as a JSON array of byte values, so the bytes 01 02 read [1,2].
  EXPECT_EQ(call("proxy_image", {{"url", site.base() + "/i.jpg"}}).text, "[1,2]");
  EXPECT_EQ(site.requests_to("/i.jpg")[0].cookie, "SESSDATA=s");
}

// ---- the library ----

TEST(LibraryTexts, SizesAndQualityLabels) {
  // The unit is chosen before rounding: 1048575 is still below 1 MB, so it prints as 1024.00 KB.
  // 1152 / 1024 is exactly 1.125, a tie that rounds to the even digit and gives 1.12. TB is the
  // largest unit, so 2^50 bytes print as 1024.00 TB.
  struct Size {
    std::uint64_t n;
    const char* text;
  } sizes[] = {{0, "0 B"},        {1023, "1023 B"},          {1024, "1.00 KB"},
               {1152, "1.12 KB"}, {1536, "1.50 KB"},          {1048575, "1024.00 KB"},
               {1048576, "1.00 MB"}, {1ull << 40, "1.00 TB"}, {1ull << 50, "1024.00 TB"}};
  for (const auto& s : sizes) EXPECT_EQ(file_size_text(s.n), s.text) << s.n;
  // The label comes from the text after the last underscore. A number from the quality list gives
  // its name, and a plus sign is accepted; a number without a name, such as -5 or 127, gives the
  // unknown label. Text that is no i32 ("B", nothing, 99999999999) falls back to 720P. A title
  // without an underscore has no quality at all and is unknown too.
  struct Label {
    const char* title;
    const char* label;
  } labels[] = {{"Song_80", "1080P 高清"},      {"Song", "未知清晰度"},   {"A_B_80", "1080P 高清"},
                {"A_B", "720P 高清"},          {"my_title_116", "1080P60 高清"},
                {"A_+112", "1080P+ 高清"},     {"A_-5", "未知清晰度"},   {"A_99999999999", "720P 高清"},
                {"A_", "720P 高清"},           {"_80", "1080P 高清"},    {"x_127", "未知清晰度"}};
  for (const auto& l : labels) EXPECT_EQ(library_quality_label(l.title), l.label) << l.title;
}

TEST_F(CommandsTest, ScanListsVideoFilesDirectlyInTheFolderNewestFirst) {
  // Download times are printed in local time, so the zone is fixed to make the expected texts hold
  // on any machine. tzset makes the C library take up the change.
  setenv("TZ", "UTC-8", 1);  // eight hours east, no daylight saving
  tzset();
  // File times use file_clock, whose epoch need not be that of Unix time, so the seconds are
  // converted through system_clock.
  auto at = [](int64_t unix_seconds) {
    return std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point(
        std::chrono::seconds(unix_seconds)));
  };
  // The times put the files in the order Clip, Song_80, clip_64, x_64, _32, which is neither the
  // order of creation nor that of the names. The mixed-case extensions must count as video files,
  // and _32 lies a day before 1970.
  struct File {
    std::string name;
    std::size_t size;
    std::int64_t mtime;
  } files[] = {
      {"Song_80.mp4", 1152, 1718425800},  // 2024-06-15 04:30 UTC
      {"Clip.MP4", 0, 1718425800 + 86400 * 40},
      {"clip_64.Mkv", 1048576, 1718425800 - 3600},
      {"x_64.flv", 1023, 100},
      {"_32.avi", 1024, -86400},
  };
  for (const auto& f : files) fs::last_write_time(make_file(f.name, f.size), at(f.mtime));
  // For std::filesystem the name ".mp4" is all stem and has no extension. inner_80.mp4 has a
  // fitting name but lies in a subfolder, which the scan does not enter.
  for (const char* skipped : {"clip.mp4.part", "clip.webm", ".mp4", "noext", "temp/inner_80.mp4"})
    make_file(skipped, 10);
  // A video's name is not enough: this folder, the link to it and the link to a missing file must
  // all stay out of the list. A link to a real file is listed, which makes six entries with the
  // five files.
  fs::create_directories(downloads / "folder.mp4");
  fs::create_symlink(downloads / "Song_80.mp4", downloads / "link_116.mp4");
  fs::create_symlink(downloads / "gone.mp4", downloads / "broken_80.mp4");
  fs::create_directory_symlink(downloads / "folder.mp4", downloads / "dirlink.mp4");

  auto r = call("scan_downloaded_videos");
  ASSERT_TRUE(r.ok) << r.text;
  auto list = Json::parse(r.text);
  std::vector<std::string> order;
  for (const auto& v : list) order.push_back(v["title"]);
  // The link shares its target's time; equal times keep the listing order.
  ASSERT_EQ(list.size(), 6u) << r.text;
  EXPECT_EQ(order[0], "Clip");
  EXPECT_TRUE((order[1] == "Song_80" && order[2] == "link_116") ||
              (order[1] == "link_116" && order[2] == "Song_80"));
  EXPECT_EQ(order[3], "clip_64");
  EXPECT_EQ(order[4], "x_64");
  EXPECT_EQ(order[5], "_32");
  auto find = [&](const std::string& title) {
    for (const auto& v : list)
      if (v["title"] == title) return v;
    return Json();
  };
  auto song = find("Song_80");
  // Comparing the whole object also catches an added or missing field. The bvid is the title up to
  // its last underscore, and 04:30 UTC shows as 12:30 in the zone set above.
  EXPECT_EQ(song.dump(),
            Json({{"id", "Song_80"}, {"bvid", "Song"}, {"title", "Song_80"},
                  {"cover", "https://via.placeholder.com/280x157/FB7299/FFFFFF?text=Video"},
                  {"quality_label", "1080P 高清"}, {"file_path", (downloads / "Song_80.mp4").string()},
                  {"download_time", "2024-06-15 12:30"}, {"file_size", "1.12 KB"}})
                .dump());
  // Checked on the raw text, where position 1 is right after the opening bracket: id is the first
  // key of the first entry.
  EXPECT_EQ(r.text.find("{\"id\":"), 1u);
  EXPECT_EQ(find("Clip")["quality_label"], "未知清晰度");
  EXPECT_EQ(find("Clip")["file_size"], "0 B");
  EXPECT_EQ(find("clip_64")["file_size"], "1.00 MB");
  EXPECT_EQ(find("link_116")["quality_label"], "1080P60 高清");
  // 100 s after the epoch is 00:01:40 UTC, so 08:01 local time. The next file's time is negative,
  // and it gets the text for an unknown time instead of a date in 1969.
  EXPECT_EQ(find("x_64")["download_time"], "1970-01-01 08:01");
  EXPECT_EQ(find("_32")["download_time"], "未知时间");
  EXPECT_EQ(find("_32")["bvid"], "");
  // The zone belongs to the whole process and would otherwise carry over into later tests.
  unsetenv("TZ");
  tzset();
}

TEST_F(CommandsTest, ScanOfAMissingFolderFails) {
  fs::remove_all(downloads);
  auto r = call("scan_downloaded_videos");
  EXPECT_FALSE(r.ok);
  // rfind with position 0 tests for a prefix. What follows it is the reason for the failure, which
  // this test leaves open.
  EXPECT_EQ(r.text.rfind("读取下载目录失败: ", 0), 0u);
  fs::create_directories(downloads);
  EXPECT_EQ(call("scan_downloaded_videos").text, "[]");
}

TEST_F(CommandsTest, DeleteAcceptsOnlyFilesInsideTheDownloadsFolder) {
  fs::path kept = make_file("keep_80.mp4", 5);
  fs::path outside = test::shared_home().home() / "outside.mp4";
  std::ofstream(outside) << "o";
  fs::create_directories(downloads.parent_path() / "downloads-other");
  fs::path sibling = downloads.parent_path() / "downloads-other" / "v.mp4";
  std::ofstream(sibling) << "s";
  fs::create_symlink(outside, downloads / "to_outside_80.mp4");
  // Used twice: as a folder that must not be deleted, and as the step in a path that goes down and
  // comes back up.
  fs::create_directories(downloads / "sub");
  // A path is judged by where it leads once links and ".." are resolved, not by how it is spelled.
  // That is why the link inside the folder is refused, and the downloads folder does not count as
  // being inside itself. Where the expected text is a bare prefix, the rest of the message is left
  // open.
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {outside.string(), "删除文件失败: 文件不在下载目录中"},
      {(downloads / ".." / ".." / "outside.mp4").string(), "删除文件失败: "},
      {(downloads / ".." / "downloads-other" / "v.mp4").string(), "删除文件失败: 文件不在下载目录中"},
      {sibling.string(), "删除文件失败: 文件不在下载目录中"},  // a common string prefix is not inside
      {(downloads / "to_outside_80.mp4").string(), "删除文件失败: 文件不在下载目录中"},
      {downloads.string(), "删除文件失败: 文件不在下载目录中"},
      {(downloads / "sub").string(), "删除文件失败: 不能删除文件夹"},
      {(downloads / "missing.mp4").string(), "删除文件失败: "},
  };
  for (const auto& c : cases) {
    auto r = call("delete_video_file", {{"filePath", c.path}});
    EXPECT_FALSE(r.ok) << c.path;
    EXPECT_EQ(r.text.rfind(c.error, 0), 0u) << c.path << ": " << r.text;
  }
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::exists(sibling));
  EXPECT_TRUE(fs::is_symlink(downloads / "to_outside_80.mp4"));

  auto listed = Json::parse(call("scan_downloaded_videos").text);
  ASSERT_EQ(listed.size(), 2u);  // the link to an outside file is listed, but not deletable
  // The other side of the same rule: a path with ".." is accepted when it resolves to a file in
  // the folder.
  EXPECT_TRUE(call("delete_video_file", {{"filePath", (downloads / "sub" / ".." / "keep_80.mp4").string()}}).ok);
  EXPECT_FALSE(fs::exists(kept));
  EXPECT_EQ(call("scan_downloaded_videos").text.find("keep_80"), std::string::npos);
}

TEST_F(CommandsTest, OpenFolderStartsTheOpenerWithTheFolderAsOneArgument) {
  fs::path record = test::shared_home().home() / "opener-args";
  fs::path opener = test::shared_home().home() / "opener.sh";
  // The script prints each argument in brackets on a line of its own, so a path split at its space
  // would show up as several lines.
  std::ofstream(opener) << "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > '" << record.string()
                        << "'\n";
  fs::permissions(opener, fs::perms::owner_all);
  site.use_in(test::shared_home(), {{"file_opener", opener.string()}});
  // The folder name holds a space, a semicolon and a command substitution. Passed through a shell,
  // it would be split or run touch; passed as a plain argument, it arrives unchanged.
  fs::path video = make_file("with space; $(touch pwned)/v_80.mp4", 1);

  auto r = call("open_video_folder", {{"filePath", video.string()}});
  ASSERT_TRUE(r.ok) << r.text;
  // The opener writes its record as a separate process, so the file is read only after the
  // background work has come to rest.
  runtime::wait_idle();
  std::ifstream in(record);
  std::string got((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(got, "[" + video.parent_path().string() + "]\n");
  EXPECT_FALSE(fs::exists(downloads / "pwned"));

  // The first two paths yield no folder to open. The third file exists but lies outside the
  // downloads folder, and the fourth lies inside but does not exist.
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {"", "无法获取文件夹路径"},
      {"/", "无法获取文件夹路径"},
      {(test::shared_home().home() / "opener.sh").string(), "打开文件夹失败: 文件不在下载目录中"},
      {(downloads / "missing.mp4").string(), "打开文件夹失败: "},
  };
  for (const auto& c : cases) {
    auto failed = call("open_video_folder", {{"filePath", c.path}});
    EXPECT_FALSE(failed.ok) << c.path;
    EXPECT_EQ(failed.text.rfind(c.error, 0), 0u) << c.path << ": " << failed.text;
  }
}

// ---- a downloaded video as the wallpaper ----

TEST_F(CommandsTest, WallpaperRecordIsSavedAndAnnounced) {
  fs::path video = make_file("壁纸 视频_80.mp4", 3);
  fs::create_directories(known_folder_config().parent_path());
  // Type and mode are set to values the command has to replace, theme and particle_config to
  // values it has to leave alone.
  auto stored = config::AppConfig::defaults();
  stored.wallpaper_type = "bilibili";
  stored.bilibili_mode = "embed";
  stored.theme = "light";
  stored.particle_config = Json{{"count", 5}};
  std::ofstream(known_folder_config()) << config::to_json_pretty(stored);

  test::LogCapture logs;
  auto r = call("set_bili_video_as_wallpaper", {{"filePath", video.string()}, {"title", "ignored"}});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.text, "null");
  EXPECT_TRUE(logs.contains("[设为壁纸] 视频路径: " + video.string()));

  // Only three fields may differ from the stored config: the type, the address and the cleared
  // bilibili mode. The title argument is required, but it appears nowhere in the result.
  auto expected = stored;
  expected.wallpaper_type = "custom";
  expected.wallpaper_url = video.string();
  expected.bilibili_mode.reset();
  std::ifstream in(known_folder_config());
  std::string saved((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(saved, config::to_json_pretty(expected));
  auto events = app->emitted();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "config-changed");
  // The event carries the same config as the file, in compact form where the file is indented.
  EXPECT_EQ(events[0].payload_json, config::to_json(expected));
}

TEST_F(CommandsTest, WallpaperWithoutAStoredConfigOrAnUnreadableOne) {
  fs::path video = make_file("v_64.mp4", 3);
  // No file: the defaults with the clock component.
  ASSERT_TRUE(call("set_bili_video_as_wallpaper", {{"filePath", video.string()}, {"title", "t"}}).ok);
  auto from_defaults = config::AppConfig::defaults();
  from_defaults.wallpaper_type = "custom";
  from_defaults.wallpaper_url = video.string();
  ASSERT_EQ(app->emitted().size(), 1u);
  EXPECT_EQ(app->emitted()[0].payload_json, config::to_json(from_defaults));

  // A file that cannot be read as text: the fallback, without components.
  std::ofstream(known_folder_config(), std::ios::binary) << "\xff\xfe not utf-8";
  // The bytes FF and FE occur in no valid UTF-8 text. The command still has to succeed and
  // announce a config.
  ASSERT_TRUE(call("set_bili_video_as_wallpaper", {{"filePath", video.string()}, {"title", "t"}}).ok);
  // emitted() keeps the events of both calls, so the last one belongs to this call.
  auto payload = Json::parse(app->emitted().back().payload_json);
  EXPECT_TRUE(payload["components"].empty());
  EXPECT_EQ(payload["wallpaper_type"], "custom");
  EXPECT_EQ(payload["wallpaper_url"], video.string());
}

TEST_F(CommandsTest, WallpaperRefusesFilesOutsideTheDownloadsFolder) {
  fs::path outside = test::shared_home().home() / "elsewhere.mp4";
  std::ofstream(outside) << "x";
  // The reason alone: the page adds its own prefix.
  const std::pair<std::string, std::string> cases[] = {
      {outside.string(), kOutsideDownloadsText},
      {(downloads / "missing.mp4").string(), "No such file or directory"},
  };
  for (const auto& [path, reason] : cases) {
    auto r = call("set_bili_video_as_wallpaper", {{"filePath", path}, {"title", "t"}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, reason);
  }
  // SetUp removed the config, so its absence proves that neither refusal wrote one. No event may
  // go out either, or pages would hear of a change that never happened.
  EXPECT_FALSE(fs::exists(known_folder_config()));
  EXPECT_TRUE(app->emitted().empty());
}

}  // namespace
}  // namespace velmora::bili_download

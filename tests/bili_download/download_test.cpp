// Whole downloads against the site on 127.0.0.1, with real media made by ffmpeg:
// the single-file path, the DASH path remuxed by ffmpeg, the statuses and
// progress the page polls, the cookie rule, cancelling and removing.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>

#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <csignal>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "bili_download/download_task.h"
#include "bili_download/fake_site.h"
#include "bili_download/task_table.h"
#include "bili_download/video_library.h"
#include "platform/async_runtime.h"
#include "platform/process.h"
#include "platform/win32/simulated_desktop.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/raw_http_server.h"

namespace velmora::bili_download {
namespace {

namespace fs = std::filesystem;
using test::Answer;
using Kind = BiliDownloadStatus::Kind;

using test::read_file;

struct Media {
  fs::path dir;
  std::string muxed, video, slow;  // file contents
};

Media& media() {
  static Media* m = [] {
    auto* made = new Media;
    made->dir = test::shared_home().home() / "media";  // removed with the home
    fs::create_directories(made->dir);
    auto ffmpeg = [&](std::vector<std::string> args) {
      args.insert(args.begin(), {"-hide_banner", "-loglevel", "error", "-y"});
      auto r = process::run({"ffmpeg", args});
      if (!r || !r->success()) throw std::runtime_error("ffmpeg failed: " + (r ? r->err : r.error()));
    };
    auto src = std::vector<std::string>{"-f", "lavfi", "-i", "testsrc=duration=1:size=128x96:rate=10",
                                        "-f", "lavfi", "-i", "sine=duration=1"};
    auto muxed = src;
    muxed.insert(muxed.end(), {"-c:v", "mpeg4", "-c:a", "aac", "-shortest",
                               (made->dir / "muxed.mp4").string()});
    ffmpeg(muxed);
    ffmpeg({"-f", "lavfi", "-i", "testsrc=duration=1:size=128x96:rate=10", "-c:v", "mpeg4", "-an",
            "-f", "mp4", "-movflags", "frag_keyframe+empty_moov",
            (made->dir / "video.m4s").string()});
    made->muxed = read_file(made->dir / "muxed.mp4");
    made->video = read_file(made->dir / "video.m4s");
    made->slow = std::string(8 * 1024 * 1024, 'v');
    return made;
  }();
  return *m;
}

// The first of the stalled stream's two halves, less the half point by which the
// reports are thinned.
constexpr double kStalledShare = 49.5;

// A video stream of size bytes, sent chunk bytes at a time with delay between them.
Answer paced(std::size_t size, std::size_t chunk, std::chrono::milliseconds delay) {
  Answer a;
  a.content_type = "video/mp4";
  a.body = std::string(size, 'p');
  a.chunk_size = chunk;
  a.chunk_delay = delay;
  return a;
}

// A stand-in ffmpeg: answers the probe, and for the remux runs the given shell text.
fs::path fake_ffmpeg(const std::string& name, const std::string& remux_body) {
  fs::path script = media().dir / name;
  std::ofstream(script) << "#!/bin/sh\nif [ \"$1\" = \"-version\" ]; then echo fake; exit 0; fi\n"
                        << remux_body << "\n";
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site.use_in(test::shared_home());
    test::logout();
    downloads = bili_downloader().downloads_dir;
    std::error_code ec;
    fs::remove_all(downloads, ec);
    fs::create_directories(downloads);
    single_file_windows();
    view(R"({"title":"测试:视频","pic":"//i0.hdslb.com/c.jpg","cid":100,"aid":200})");
    Answer a;
    a.content_type = "video/mp4";
    a.body = media().muxed;
    site.set("/stream/muxed.mp4", a);
    a.body = media().video;
    site.set("/stream/video.m4s", a);
    a.body = media().slow;
    a.chunk_size = 64 * 1024;
    a.chunk_delay = std::chrono::milliseconds(20);
    site.set("/stream/slow.mp4", a);
    // Two halves with a long silence between them: the stream is stalled, its bar at
    // what has come (kStalledShare).
    a.chunk_size = a.body.size() / 2;
    a.chunk_delay = std::chrono::seconds(30);
    site.set("/stream/stalled.mp4", a);
  }
  void TearDown() override {
    runtime::wait_idle();
    for (const auto& t : bili_downloader().tasks->snapshot()) bili_downloader().tasks->remove(t.id);
    test::logout();
    win32::sim::set_version({});
  }

  void single_file_windows() { win32::sim::set_version({}); }
  void dash_windows() {
    win32::sim::VersionAnswer v;
    v.build = 26100;
    win32::sim::set_version(v);
  }
  void view(const std::string& data) {
    site.set_json("/x/web-interface/view", R"({"code":0,"data":)" + data + "}");
  }
  void durl(const std::string& address, int quality = 64) {
    site.set_json("/x/player/playurl", R"({"code":0,"data":{"quality":)" + std::to_string(quality) +
                                           R"(,"durl":[{"url":")" + address + R"("}]}})");
  }
  void dash(const std::string& video_list) {
    site.set_json("/x/player/playurl",
                  R"({"code":0,"data":{"quality":80,"dash":{"video":)" + video_list +
                      R"(,"audio":[{"id":30280,"baseUrl":"/a.m4s"}]}}})");
  }
  // The site's stream at path, as a DASH video stream on 24H2 and later, else as one file.
  void play_on(bool on_dash, const std::string& path) {
    if (on_dash) {
      dash_windows();
      dash(R"([{"id":64,"baseUrl":")" + site.base() + path + R"("}])");
    } else {
      single_file_windows();
      durl(site.base() + path);
    }
  }
  BiliDownloadTask task(const std::string& id) {
    auto t = bili_downloader().tasks->find(id);
    if (!t) throw std::runtime_error("no task " + id);
    return *t;
  }
  // Polls like the page until pred holds (or 10 s pass).
  bool wait_until(const std::function<bool()>& pred) {
    for (int i = 0; i < 2000; ++i) {
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  std::vector<fs::path> files_in(const fs::path& dir) {
    std::vector<fs::path> out;
    for (auto& e : fs::recursive_directory_iterator(dir)) out.push_back(e.path());
    return out;
  }

  test::FakeSite site;
  fs::path downloads;
};

TEST_F(DownloadTest, SingleFileLandsWithTheServedBytes) {
  durl(site.base() + "/stream/muxed.mp4");
  test::LogCapture logs;
  start_bili_download("t1", "BV1xx411c7mD", 80);
  runtime::wait_idle();
  auto t = task("t1");
  fs::path out = downloads / "测试_视频_64.mp4";
  EXPECT_EQ(t.status.kind, Kind::Completed) << t.error.value_or("");
  EXPECT_EQ(t.file_path, out.string());
  EXPECT_EQ(t.progress, 100.0);
  EXPECT_EQ(t.speed, "完成");
  EXPECT_EQ(t.title, "测试:视频");
  EXPECT_EQ(t.cover, "//i0.hdslb.com/c.jpg");
  EXPECT_EQ(t.quality, 64);
  // Logged out the video's list holds 360P only: the name is the library's for the
  // file that 64 names.
  EXPECT_EQ(t.quality_label, "720P 高清");
  EXPECT_EQ(read_file(out), media().muxed);
  EXPECT_EQ(files_in(downloads), std::vector<fs::path>{out});  // no transfer file, no temp folder

  auto play = site.requests_to("/x/player/playurl");
  ASSERT_EQ(play.size(), 1u);
  EXPECT_EQ(play[0].params["avid"], "200");
  EXPECT_EQ(play[0].params["cid"], "100");
  EXPECT_EQ(play[0].params["qn"], "64");
  EXPECT_EQ(play[0].params["fnval"], "1");
  for (const auto& r : site.requests()) EXPECT_FALSE(r.cookie) << r.path;
  EXPECT_EQ(site.requests_to("/stream/muxed.mp4")[0].referer, site.base());
  EXPECT_TRUE(logs.contains("[下载开始] 任务 t1: BV1xx411c7mD"));
  EXPECT_TRUE(logs.contains("[系统版本] Win11 24H2+: false"));
  EXPECT_TRUE(logs.contains("[清晰度请求] qn=64, fnval=1, cookie=false, Win11_24H2+: false"));
  EXPECT_TRUE(logs.contains("[下载完成] 任务 t1 已完成，文件保存至: " + out.string()));
  EXPECT_FALSE(logs.contains("[处理视频]"));
}

TEST_F(DownloadTest, DashStreamIsRemuxedByFfmpegWithoutAudio) {
  dash_windows();
  test::login_with_cookie("SESSDATA=secret");
  dash(R"([{"id":64,"baseUrl":")" + site.base() + R"(/stream/video.m4s"},)"
       R"({"id":80,"baseUrl":")" + site.base() + R"(/stream/video.m4s"}])");
  test::LogCapture logs;
  start_bili_download("d1", "BV1xx411c7mD", 80);
  runtime::wait_idle();
  auto t = task("d1");
  fs::path out = downloads / "测试_视频_80.mp4";
  ASSERT_EQ(t.status.kind, Kind::Completed) << t.error.value_or("");
  EXPECT_EQ(t.file_path, out.string());
  EXPECT_EQ(t.quality_label, "1080P 高清");
  auto probe = process::run({"ffprobe", {"-v", "error", "-show_entries", "stream=codec_type",
                                         "-of", "csv=p=0", out.string()}});
  ASSERT_TRUE(probe && probe->success());
  EXPECT_EQ(probe->out, "video\n");
  EXPECT_TRUE(fs::is_directory(downloads / "temp"));
  EXPECT_FALSE(fs::exists(downloads / "temp" / "d1"));

  auto play = site.requests_to("/x/player/playurl");
  EXPECT_EQ(play[0].params["qn"], "127");
  EXPECT_EQ(play[0].params["fnval"], "4048");
  for (const auto& r : site.requests()) EXPECT_EQ(r.cookie, "SESSDATA=secret") << r.path;
  EXPECT_TRUE(logs.contains("[可用清晰度] [64, 80]"));
  EXPECT_TRUE(logs.contains("[选择清晰度] 请求: 80, 实际: 80"));
  EXPECT_TRUE(logs.contains("[处理视频] 开始..."));
  EXPECT_TRUE(logs.contains("[处理视频] 完成: \"" + out.string() + "\""));
}

// A stored cookie that is empty still counts as a cookie: the information and
// play-address requests carry it as an empty header; the stream gets none.
// (Seen on the wire: the other stand-in drops a header without a value.)
TEST_F(DownloadTest, AnEmptyStoredCookieGoesEmptyToTheSiteButNotWithTheStream) {
  test::RawHttpServer raw;
  raw.set("/x/web-interface/view", {"application/json", R"({"code":0,"data":{"title":"t","cid":1,"aid":2}})"});
  raw.set("/x/player/playurl", {"application/json", R"({"code":0,"data":{"quality":16,"durl":[{"url":")" +
                                                        raw.base() + R"(/v.mp4"}]}})"});
  raw.set("/v.mp4", {"video/mp4", media().muxed});
  site.use_in(test::shared_home(), {{"bili_www", raw.base()}, {"bili_api", raw.base()}});
  test::login_with_cookie("");
  test::LogCapture logs;
  start_bili_download("empty-cookie", "BV1xx411c7mD", 80);
  runtime::wait_idle();
  ASSERT_EQ(task("empty-cookie").status.kind, Kind::Completed) << task("empty-cookie").error.value_or("");
  ASSERT_EQ(raw.requests_to("/x/web-interface/view").size(), 2u);
  for (const auto& path : {"/x/web-interface/view", "/x/player/playurl"})
    for (const auto& r : raw.requests_to(path))
      EXPECT_EQ(r.header_values("Cookie"), std::vector<std::string>{""}) << r.head;
  ASSERT_EQ(raw.requests_to("/v.mp4").size(), 2u);  // the size probe and the transfer
  for (const auto& r : raw.requests_to("/v.mp4")) EXPECT_TRUE(r.header_values("Cookie").empty()) << r.head;
  EXPECT_TRUE(logs.contains("[清晰度请求] qn=127, fnval=1, cookie=true, Win11_24H2+: false"));
}

TEST_F(DownloadTest, PolledTrailRisesToCompletedAndMergingOnlyOnDash) {
  for (bool on_dash : {false, true}) {
    std::string id = on_dash ? "trail-dash" : "trail-single";
    play_on(on_dash, "/stream/slow.mp4");
    start_bili_download(id, "BV1xx411c7mD", 64);
    std::vector<std::pair<Kind, double>> trail;
    wait_until([&] {
      auto t = task(id);
      if (trail.empty() || trail.back() != std::make_pair(t.status.kind, t.progress))
        trail.emplace_back(t.status.kind, t.progress);
      return t.status.kind == Kind::Completed || t.status.kind == Kind::Error;
    });
    runtime::wait_idle();
    ASSERT_EQ(task(id).status.kind, Kind::Completed) << task(id).error.value_or("");
    std::vector<Kind> stages;
    double last = -1;
    int between = 0;
    for (auto [kind, progress] : trail) {
      if (stages.empty() || stages.back() != kind) stages.push_back(kind);
      if (kind == Kind::Downloading) {
        EXPECT_GE(progress, last);
        EXPECT_LE(progress, 99.0);
        last = progress;
        if (progress > 0 && progress < 99) ++between;
      }
    }
    EXPECT_GT(between, 2);
    std::vector<Kind> expected = {Kind::Downloading, Kind::Completed};
    if (on_dash) expected.insert(expected.begin() + 1, Kind::Merging);
    // The first polls may already have missed Pending and Parsing.
    while (!stages.empty() && (stages.front() == Kind::Pending || stages.front() == Kind::Parsing))
      stages.erase(stages.begin());
    EXPECT_EQ(stages, expected) << id;
  }
}

TEST_F(DownloadTest, WithoutASizeProgressIsMinusOneAndSpeedCarriesTheSize) {
  Answer chunked;
  // A video's type: the server would compress a JSON answer, and hold the whole stream
  // back in its compressor until the end.
  chunked.content_type = "video/mp4";
  chunked.body = std::string(4 * 1024 * 1024, 'c');  // about 1 s: reports only in the first 20 ms of each 100
  chunked.no_length = true;
  chunked.chunk_size = 32 * 1024;
  chunked.chunk_delay = std::chrono::milliseconds(8);
  site.set("/stream/chunked.mp4", chunked);
  durl(site.base() + "/stream/chunked.mp4");
  start_bili_download("n1", "BV1xx411c7mD", 64);
  std::vector<std::string> sized;
  // Polled until the download ends, however long a loaded machine makes it take to
  // get there: a time limit would end the polling before the transfer had begun.
  for (;;) {
    auto t = task("n1");
    if (t.status.kind == Kind::Downloading && t.progress == -1.0) sized.push_back(t.speed);
    if (t.status.kind == Kind::Completed || t.status.kind == Kind::Error) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  runtime::wait_idle();
  EXPECT_EQ(task("n1").status.kind, Kind::Completed);
  EXPECT_EQ(task("n1").progress, 100.0);
  ASSERT_FALSE(sized.empty());
  std::regex form(R"(\d+\.\d (KB|MB) (\d+\.\d (KB|MB)/s|0 KB/s))");
  for (const auto& s : sized) EXPECT_TRUE(std::regex_match(s, form)) << s;
  EXPECT_EQ(read_file(downloads / "测试_视频_64.mp4"), chunked.body);
}

// The bar and the speed follow the chunks as they arrive, not the file's write blocks:
// a stream shorter than one block, held after its first third, shows that third.
TEST_F(DownloadTest, AShortStreamShowsWhatHasArrivedBeforeItEnds) {
  site.set("/stream/held.mp4", paced(96 * 1024, 32 * 1024, std::chrono::seconds(30)));
  durl(site.base() + "/stream/held.mp4");
  start_bili_download("held", "BV1xx411c7mD", 64);
  const double third = 32.0 * 1024 / (96 * 1024) * 100;
  ASSERT_TRUE(wait_until([&] { return task("held").progress >= third; })) << task("held").progress;
  auto t = task("held");
  EXPECT_EQ(t.status.kind, Kind::Downloading);
  EXPECT_EQ(t.progress, third);
  EXPECT_TRUE(std::regex_match(t.speed, std::regex(R"(\d+\.\d KB/s|\d+\.\d MB/s)"))) << t.speed;
  EXPECT_EQ(site.bytes_offered("/stream/held.mp4"), 32u * 1024);  // the rest is still held
  cancel_bili_download("held");
  runtime::wait_idle();
  EXPECT_EQ(task("held").status.kind, Kind::Cancelled);
}

// A line of about 20 KB/s: the bar and the speed move as the chunks trickle in, and the
// bar never shows more than the site has sent.
TEST_F(DownloadTest, OnASlowLineTheBarAndTheSpeedMoveWithWhatArrives) {
  const std::size_t size = 64 * 1024;
  site.set("/stream/trickle.mp4", paced(size, 2 * 1024, std::chrono::milliseconds(100)));
  durl(site.base() + "/stream/trickle.mp4");
  start_bili_download("trickle", "BV1xx411c7mD", 64);
  std::set<double> bars;
  std::set<std::string> speeds;
  for (;;) {
    auto t = task("trickle");
    // read after the task: the bar cannot have counted bytes offered later
    double sent = site.bytes_offered("/stream/trickle.mp4") * 100.0 / size;
    if (t.status.kind == Kind::Downloading && t.progress > 0 && t.progress < 99.0) {
      EXPECT_LE(t.progress, sent);
      bars.insert(t.progress);
      speeds.insert(t.speed);
    }
    if (t.status.kind == Kind::Completed || t.status.kind == Kind::Error) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  runtime::wait_idle();
  ASSERT_EQ(task("trickle").status.kind, Kind::Completed) << task("trickle").error.value_or("");
  EXPECT_GE(bars.size(), 3u);
  EXPECT_GE(speeds.size(), 2u);
}

// The library reads a file's quality back from its name and names it from the download
// list: the task names the delivered quality the same way, logged in or not, and by the
// code itself where the list has no name (the library then says "未知清晰度").
TEST_F(DownloadTest, TheDeliveredQualityHasTheLibrarysName) {
  struct Case {
    int delivered;
    const char* label;
    const char* in_library;
  } cases[] = {{64, "720P 高清", "720P 高清"}, {112, "1080P+ 高清", "1080P+ 高清"}, {127, "127P", "未知清晰度"}};
  for (const auto& c : cases) {
    durl(site.base() + "/stream/muxed.mp4", c.delivered);
    std::string id = "label-" + std::to_string(c.delivered);
    start_bili_download(id, "BV1xx411c7mD", 32);  // logged out
    runtime::wait_idle();
    auto t = task(id);
    ASSERT_EQ(t.status.kind, Kind::Completed) << t.error.value_or("");
    EXPECT_EQ(t.quality_label, c.label) << c.delivered;
    auto scanned = scan_downloaded_videos(downloads);
    ASSERT_TRUE(scanned.ok());
    auto listed = std::find_if(scanned->begin(), scanned->end(),
                               [&](const DownloadedVideo& v) { return v.file_path == t.file_path; });
    ASSERT_NE(listed, scanned->end());
    EXPECT_EQ(listed->quality_label, c.in_library);
  }
}

// Someone removes the downloads folder while the program runs: the next download makes
// it again instead of failing to create its file.
TEST_F(DownloadTest, ARemovedDownloadsFolderIsMadeAgain) {
  durl(site.base() + "/stream/muxed.mp4");
  fs::remove_all(downloads);
  start_bili_download("gone", "BV1xx411c7mD", 64);
  runtime::wait_idle();
  auto t = task("gone");
  ASSERT_EQ(t.status.kind, Kind::Completed) << t.error.value_or("");
  EXPECT_EQ(read_file(downloads / "测试_视频_64.mp4"), media().muxed);
}

TEST_F(DownloadTest, AnEmptyAnswerGivesAnEmptyFile) {
  Answer empty;
  empty.content_type = "video/mp4";
  site.set("/stream/empty.mp4", empty);
  durl(site.base() + "/stream/empty.mp4", 16);
  start_bili_download("z1", "BV1xx411c7mD", 16);
  runtime::wait_idle();
  auto t = task("z1");
  ASSERT_EQ(t.status.kind, Kind::Completed) << t.error.value_or("");
  EXPECT_EQ(t.quality_label, "360P 流畅");
  fs::path out = downloads / "测试_视频_16.mp4";
  ASSERT_TRUE(fs::exists(out));
  EXPECT_EQ(fs::file_size(out), 0u);
}

TEST_F(DownloadTest, TheCookieGoesToTheStreamOnlyWithinTheSiteDomains) {
  test::login_with_cookie("SESSDATA=secret");
  durl(site.other_base() + "/stream/muxed.mp4");
  start_bili_download("c1", "BV1xx411c7mD", 64);
  runtime::wait_idle();
  EXPECT_EQ(task("c1").status.kind, Kind::Completed);
  EXPECT_EQ(site.requests_to("/x/web-interface/view")[0].cookie, "SESSDATA=secret");
  EXPECT_EQ(site.requests_to("/x/player/playurl")[0].cookie, "SESSDATA=secret");
  auto stream = site.requests_to("/stream/muxed.mp4");
  ASSERT_EQ(stream.size(), 2u);  // the size probe and the transfer
  for (const auto& r : stream) EXPECT_FALSE(r.cookie);
  EXPECT_EQ(site.requests_to("/x/player/playurl")[0].params["qn"], "127");
}

TEST_F(DownloadTest, AnErrorAnswerIsNeverSavedAsAVideo) {
  Answer forbidden;
  forbidden.status = 403;
  forbidden.content_type = "text/html";
  forbidden.body = "<html>denied</html>";
  site.set("/stream/denied.mp4", forbidden);
  Answer cut;
  cut.body = std::string(1000, 'v');
  cut.cut_short = true;
  site.set("/stream/cut.mp4", cut);
  struct Case {
    std::string path, error;
  } cases[] = {
      {"/stream/denied.mp4", "下载请求失败: HTTP 403 Forbidden"},
      {"/stream/nothing-here.mp4", "下载请求失败: HTTP 404 Not Found"},
      {"/stream/cut.mp4", "下载数据错误: "},
  };
  for (const auto& c : cases) {
    durl(site.base() + c.path);
    start_bili_download("e1", "BV1xx411c7mD", 64);
    runtime::wait_idle();
    auto t = task("e1");
    ASSERT_EQ(t.status.kind, Kind::Error);
    EXPECT_EQ(t.error->rfind(c.error, 0), 0u) << *t.error;
    EXPECT_EQ(t.status.error_text, t.error);
    EXPECT_TRUE(files_in(downloads).empty()) << c.path;  // nor a partial transfer file
  }
}

// The stream reaches the file through a write buffer larger than the chunks: every
// byte lands in order, up to the last one, whatever the size and whether the server
// announces it.
TEST_F(DownloadTest, ALargeStreamLandsByteForByte) {
  std::string bytes(4 * 1024 * 1024 + 123, '\0');
  std::uint32_t x = 12345;
  for (char& c : bytes) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  struct Case {
    std::size_t size;
    bool no_length;
  } cases[] = {{256 * 1024, false}, {bytes.size(), false}, {bytes.size(), true}};
  for (const auto& c : cases) {
    Answer a;
    a.content_type = "video/mp4";
    a.body = bytes.substr(0, c.size);
    a.no_length = c.no_length;
    site.set("/stream/large.mp4", a);
    durl(site.base() + "/stream/large.mp4");
    start_bili_download("l1", "BV1xx411c7mD", 64);
    runtime::wait_idle();
    ASSERT_EQ(task("l1").status.kind, Kind::Completed) << task("l1").error.value_or("");
    EXPECT_TRUE(read_file(downloads / "测试_视频_64.mp4") == a.body) << c.size << (c.no_length ? " chunked" : "");
  }
}

// The file is written in large blocks, not chunk by chunk: a disk that fills up
// shows at one of those writes or at the last one, and fails the download either way,
// its bar at what the file took, not at what had come (a stream that fits in one block
// had come whole and showed 99 %).
TEST_F(DownloadTest, AFileThatCannotGrowFailsTheDownloadWithItsBarAtWhatWasWritten) {
  struct Case {
    std::size_t size;
    rlim_t limit;  // bytes the file may hold
    double progress;
    const char* what;
  } cases[] = {
      {4 * 1024 * 1024, 1024 * 1024, 25.0, "full in the middle"},
      {4 * 1024 * 1024, 4 * 1024 * 1024 - 1, 99.0, "full at the last byte"},
      {200 * 1024, 100 * 1024, 50.0, "a stream within one block"},
  };
  for (const auto& c : cases) {
    Answer big;
    big.content_type = "video/mp4";
    big.body = std::string(c.size, 'b');
    site.set("/stream/big.mp4", big);
    durl(site.base() + "/stream/big.mp4");
    // A limit on the size of the files this process writes stands in for a full disk:
    // past it, a write fails (EFBIG) as it would with no space left.
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    limited.rlim_cur = c.limit;
    setrlimit(RLIMIT_FSIZE, &limited);
    start_bili_download("f1", "BV1xx411c7mD", 64);
    runtime::wait_idle();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, handler);
    auto t = task("f1");
    ASSERT_EQ(t.status.kind, Kind::Error) << c.what;
    EXPECT_EQ(t.error->rfind("写入文件失败: ", 0), 0u) << c.what << ": " << *t.error;
    EXPECT_EQ(t.progress, c.progress) << c.what;
    EXPECT_TRUE(files_in(downloads).empty()) << c.what;
  }
}

// A filesystem that is really full: a tmpfs of 2 MiB over the downloads folder, where
// mounting is allowed (it needs root).
TEST_F(DownloadTest, OnAFullDiskTheBarStaysAtWhatTheDiskTook) {
  if (mount("tmpfs", downloads.c_str(), "tmpfs", 0, "size=2m") != 0) {
    GTEST_SKIP() << "no tmpfs here: " << std::strerror(errno);
  }
  struct Unmount {
    fs::path at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{downloads};
  Answer big;
  big.content_type = "video/mp4";
  big.body = std::string(4 * 1024 * 1024, 'b');
  site.set("/stream/big.mp4", big);
  for (bool on_dash : {false, true}) {
    std::string id = on_dash ? "full-dash" : "full-single";
    play_on(on_dash, "/stream/big.mp4");
    start_bili_download(id, "BV1xx411c7mD", 64);
    runtime::wait_idle();
    auto t = task(id);
    ASSERT_EQ(t.status.kind, Kind::Error) << id;
    EXPECT_EQ(*t.error, "写入文件失败: No space left on device") << id;
    // 2 MiB of 4, less what the filesystem keeps for itself.
    EXPECT_LE(t.progress, 50.0) << id;
    EXPECT_GE(t.progress, 40.0) << id;
  }
}

TEST_F(DownloadTest, PlayAddressFailuresEndInErrorWithTheirTexts) {
  struct Case {
    std::string view, play, error;
  } cases[] = {
      {R"({"code":-404,"message":"啥都木有"})", "", "API错误: 啥都木有"},
      {R"({"code":0,"data":{"aid":1}})", "", "无法获取cid"},
      {R"({"code":0,"data":{"cid":1}})", "", "无法获取aid"},
      {"", R"({"code":-10403,"message":"地区限制"})", "获取播放地址失败: 地区限制"},
      {"", R"({"code":0,"data":{"dash":null}})", "无法获取视频列表"},
      {"", R"({"code":0,"data":{"dash":{"video":[]}}})", "视频列表为空"},
      {"", R"({"code":0,"data":{"durl":[]}})", "无法获取视频URL"},
      {"", R"({"code":0,"data":{"dash":{"video":[{"id":64}]}}})", "无法获取视频URL"},
      {"", R"({"code":0,"data":{}})", "无法识别的视频格式"},
      {"", "not json", "解析失败: "},
  };
  for (const auto& c : cases) {
    site.set_json("/x/web-interface/view",
                  c.view.empty() ? R"({"code":0,"data":{"cid":1,"aid":2}})" : c.view);
    site.set_json("/x/player/playurl", c.play);
    test::LogCapture logs;
    start_bili_download("p1", "BV1xx411c7mD", 64);
    runtime::wait_idle();
    auto t = task("p1");
    ASSERT_EQ(t.status.kind, Kind::Error) << c.error;
    EXPECT_EQ(t.error->rfind(c.error, 0), 0u) << *t.error;
    EXPECT_TRUE(logs.contains("[下载错误] 任务 p1: " + c.error)) << c.error;
  }
}

TEST_F(DownloadTest, CancelStopsTheTransferAndRemovesThePartialFile) {
  durl(site.base() + "/stream/slow.mp4");
  start_bili_download("x1", "BV1xx411c7mD", 64);
  ASSERT_TRUE(wait_until([&] { return task("x1").progress > 1.0; }));
  cancel_bili_download("x1");
  runtime::wait_idle();
  // The transfer was dropped, not read to its end and then thrown away.
  EXPECT_EQ(site.whole_bodies_sent("/stream/slow.mp4"), 0);
  auto t = task("x1");
  EXPECT_EQ(t.status.kind, Kind::Cancelled);
  EXPECT_FALSE(t.file_path);
  EXPECT_TRUE(files_in(downloads).empty());
}

TEST_F(DownloadTest, CancelStopsAStalledStreamWithoutWaitingForItsNextChunk) {
  durl(site.base() + "/stream/stalled.mp4");
  start_bili_download("s1", "BV1xx411c7mD", 64);
  // Cancelled once the first half is in, while the stream is silent.
  ASSERT_TRUE(wait_until([&] { return task("s1").progress >= kStalledShare; }));
  cancel_bili_download("s1");
  runtime::wait_idle();
  // The second half, 30 s after the first, never went out.
  EXPECT_EQ(site.whole_bodies_sent("/stream/stalled.mp4"), 0);
  EXPECT_EQ(task("s1").status.kind, Kind::Cancelled);
  EXPECT_TRUE(files_in(downloads).empty());
}

// The size probe only serves a log line: a HEAD the server never answers is
// given up after its time-out, and a cancel ends it at once.
TEST_F(DownloadTest, ASizeProbeThatHangsIsCancelledOrTimesOut) {
  Answer hung;
  hung.content_type = "video/mp4";
  hung.body = media().muxed;
  hung.head_hold = std::chrono::seconds(25);
  site.set("/stream/hung.mp4", hung);
  durl(site.base() + "/stream/hung.mp4");

  start_bili_download("probe-cancel", "BV1xx411c7mD", 64);
  ASSERT_TRUE(wait_until([&] { return !site.requests_to("/stream/hung.mp4").empty(); }));
  cancel_bili_download("probe-cancel");
  runtime::wait_idle();
  EXPECT_EQ(site.held_heads_answered("/stream/hung.mp4"), 0);  // given up before the site answered
  EXPECT_EQ(task("probe-cancel").status.kind, Kind::Cancelled);
  EXPECT_EQ(site.requests_to("/stream/hung.mp4").size(), 1u);  // no transfer after the probe
  EXPECT_TRUE(files_in(downloads).empty());

  test::LogCapture logs;
  auto begun = std::chrono::steady_clock::now();
  start_bili_download("probe-timeout", "BV1xx411c7mD", 64);
  runtime::wait_idle();
  EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::seconds(9));
  EXPECT_EQ(site.held_heads_answered("/stream/hung.mp4"), 0);  // its own time-out, not the site's answer
  ASSERT_EQ(task("probe-timeout").status.kind, Kind::Completed) << task("probe-timeout").error.value_or("");
  EXPECT_TRUE(logs.contains("[文件大小] 视频: 0 MB"));
  EXPECT_EQ(read_file(downloads / "测试_视频_64.mp4"), media().muxed);
}

TEST_F(DownloadTest, RemoveStopsTheTransferToo) {
  durl(site.base() + "/stream/slow.mp4");
  start_bili_download("r1", "BV1xx411c7mD", 64);
  ASSERT_TRUE(wait_until([&] { return task("r1").progress > 1.0; }));
  remove_bili_task("r1");
  runtime::wait_idle();
  EXPECT_EQ(site.whole_bodies_sent("/stream/slow.mp4"), 0);
  EXPECT_FALSE(bili_downloader().tasks->find("r1"));
  EXPECT_TRUE(files_in(downloads).empty());
}

TEST_F(DownloadTest, CancelDuringTheRemuxKillsFfmpegAndRemovesTheWorkFolder) {
  dash_windows();
  fs::path outlived = media().dir / "ffmpeg-outlived";
  fs::remove(outlived);
  fs::path slow = fake_ffmpeg("slow-ffmpeg", "sleep 30; touch '" + outlived.string() + "'");
  site.use_in(test::shared_home(), {{"ffmpeg", slow.string()}});
  dash(R"([{"id":64,"baseUrl":")" + site.base() + R"(/stream/video.m4s"}])");
  start_bili_download("m1", "BV1xx411c7mD", 64);
  ASSERT_TRUE(wait_until([&] { return task("m1").status.kind == Kind::Merging; }));
  EXPECT_EQ(task("m1").speed, "处理中...");
  // While ffmpeg runs, the ticker moves the progress on in half points.
  ASSERT_TRUE(wait_until([&] { return task("m1").progress >= 96.0; }));
  double p = task("m1").progress;
  EXPECT_LE(p, 99.0);
  EXPECT_EQ(p * 2, std::floor(p * 2));
  EXPECT_EQ(task("m1").status.kind, Kind::Merging);
  cancel_bili_download("m1");
  runtime::wait_idle();
  EXPECT_FALSE(fs::exists(outlived));  // killed, not waited for
  EXPECT_EQ(task("m1").status.kind, Kind::Cancelled);
  EXPECT_FALSE(fs::exists(downloads / "temp" / "m1"));
  EXPECT_FALSE(fs::exists(downloads / "测试_视频_64.mp4"));
}

TEST_F(DownloadTest, WithoutAWorkingFfmpegTheStreamIsCopied) {
  dash_windows();
  dash(R"([{"id":64,"baseUrl":")" + site.base() + R"(/stream/video.m4s"}])");
  fs::path failing = fake_ffmpeg("failing-ffmpeg", "echo 'boom: bad input' >&2; exit 1");
  struct Case {
    std::string program;
    std::vector<std::string> lines;
  } cases[] = {
      {(media().dir / "no-such-ffmpeg").string(), {"[警告] ffmpeg未找到，尝试直接复制视频文件"}},
      {failing.string(), {"[ffmpeg错误] boom: bad input", "[回退] 直接复制视频文件"}},
  };
  for (const auto& c : cases) {
    site.use_in(test::shared_home(), {{"ffmpeg", c.program}});
    test::LogCapture logs;
    start_bili_download("f1", "BV1xx411c7mD", 64);
    runtime::wait_idle();
    ASSERT_EQ(task("f1").status.kind, Kind::Completed) << task("f1").error.value_or("");
    EXPECT_EQ(read_file(downloads / "测试_视频_64.mp4"), media().video) << c.program;
    for (const auto& l : c.lines) EXPECT_TRUE(logs.contains(l)) << l;
    EXPECT_FALSE(fs::exists(downloads / "temp" / "f1"));
  }
}

TEST_F(DownloadTest, ATaskIdThatLeavesTheTempFolderFailsAndTouchesNothing) {
  dash_windows();
  dash(R"([{"id":64,"baseUrl":")" + site.base() + R"(/stream/video.m4s"}])");
  for (std::string id : {"../../escape", "..", "a/b"}) {
    start_bili_download(id, "BV1xx411c7mD", 64);
    runtime::wait_idle();
    auto t = task(id);
    ASSERT_EQ(t.status.kind, Kind::Error) << id;
    EXPECT_EQ(t.error->rfind("创建临时目录失败: ", 0), 0u);
    EXPECT_TRUE(files_in(downloads).empty()) << id;
    EXPECT_FALSE(fs::exists(downloads.parent_path().parent_path() / "escape"));
    remove_bili_task(id);
  }
}

TEST_F(DownloadTest, StartingTheSameIdAgainReplacesTheTaskAndStopsTheFirstRun) {
  durl(site.base() + "/stream/slow.mp4");
  start_bili_download("same", "BVfirst", 64);
  ASSERT_TRUE(wait_until([&] { return task("same").progress > 1.0; }));
  durl(site.base() + "/stream/muxed.mp4");
  start_bili_download("same", "BVsecond", 64);
  EXPECT_EQ(task("same").bvid, "BVsecond");
  runtime::wait_idle();
  auto t = task("same");
  EXPECT_EQ(t.status.kind, Kind::Completed);
  EXPECT_EQ(read_file(downloads / "测试_视频_64.mp4"), media().muxed);
  EXPECT_EQ(files_in(downloads).size(), 1u);
}

// The first run, stopped while its stream is silent, notices only at its next
// look; by then the new run of the same id writes into the same work folder.
TEST_F(DownloadTest, StartingTheSameIdAgainOnDashNeverRemovesTheNewRunsFolder) {
  dash_windows();
  dash(R"([{"id":64,"baseUrl":")" + site.base() + R"(/stream/stalled.mp4"}])");
  start_bili_download("dash-same", "BVfirst", 64);
  ASSERT_TRUE(wait_until([&] { return task("dash-same").progress >= kStalledShare; }));
  dash(R"([{"id":64,"baseUrl":")" + site.base() + R"(/stream/slow.mp4"}])");
  start_bili_download("dash-same", "BVsecond", 64);
  runtime::wait_idle();
  auto t = task("dash-same");
  ASSERT_EQ(t.status.kind, Kind::Completed) << t.error.value_or("");
  EXPECT_EQ(read_file(downloads / "测试_视频_64.mp4").size(), media().slow.size());
  EXPECT_FALSE(fs::exists(downloads / "temp" / "dash-same"));
}

}  // namespace
}  // namespace velmora::bili_download

// Debian's yt-dlp, found the way the program finds it, driven through the downloader
// page's commands against a site on 127.0.0.1: direct files, pages with one and two
// videos, a body of unknown length, a stall, error answers, a refused connection, a
// body cut off, two videos of one title, a cancel, a DASH page of separate video and
// audio, and hostile titles. The tool runs with a home and cache of its own and no
// proxy, so nothing leaves the machine; that home holds a user configuration that
// would make every run report what never happened (the program must ignore it).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "platform/async_runtime.h"
#include "platform/process.h"
#include "support/fake_server.h"
#include "support/temp_home.h"
#include "video_downloader/test_tools.h"
#include "video_downloader/tool_lookup.h"

using namespace velmora;

namespace {

namespace fs = std::filesystem;

const char* const kAccessDenied = "访问被拒绝（403）。该网站可能需要登录或启用了反爬机制。";
const char* const kNotFound = "视频不存在（404）。请检查链接是否正确。";

// Three seconds of a test picture; two patterns give two different files. One encoder
// thread: the encoder's output varies with its number of threads, which follows the
// machine's cores, and these files are the same on every machine.
std::string make_clip(const fs::path& dir, const std::string& pattern) {
  auto file = dir / (pattern + ".mp4");
  auto made = process::run({"/usr/bin/ffmpeg",
                            {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                             pattern + "=size=320x240:rate=25", "-t", "3", "-c:v", "mpeg4", "-b:v", "2M",
                             "-threads", "1", file.string()}});
  if (!made || !made->success()) return {};
  return test::read_file(file);
}

// A port on 127.0.0.1 that nobody listens on: a connection to it is refused.
int refused_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// Holds every body at its middle while closed, so that a test sees a download half done.
class Gate {
 public:
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      closed_ = false;
    }
    opened_.notify_all();
  }
  void pass() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return !closed_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool closed_ = false;
};

constexpr std::size_t kPiece = 8192;

class RealTool : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(video_downloader::find_ytdlp(), fs::path("/usr/bin/yt-dlp")) << "Debian's yt-dlp is needed";
    clip_a = make_clip(home.home(), "testsrc");
    clip_b = make_clip(home.home(), "smptebars");
    make_dash(home.home() / "dash");
    ASSERT_GT(clip_a.size(), 40000u);
    ASSERT_GT(clip_b.size(), 40000u);
    ASSERT_NE(clip_a, clip_b);
    serve_routes();
    server.start();
    base = server.base();
    downloads = home.data() / "Velmora" / "downloads";
    // A user's own settings for the tool: print the title instead of the description,
    // simulate instead of downloading, and skip whatever the archive holds.
    test::write_file(home.data() / "yt-dlp" / "config",
                     "--print title\n-s\n--download-archive " + (home.home() / "archive.txt").string() + "\n");

    page.emplace();
  }
  void TearDown() override {
    gate.open();
    runtime::wait_idle();
    page.reset();
  }

  // A DASH presentation as video sites serve their higher qualities: the picture and
  // the sound in separate representations, no file holding both.
  void make_dash(const fs::path& dir) {
    fs::create_directories(dir);
    auto made = process::run({"/usr/bin/ffmpeg",
                              {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                               "testsrc=size=320x240:rate=25", "-f", "lavfi", "-i", "sine=frequency=440",
                               "-t", "3", "-map", "0:v", "-map", "1:a", "-c:v", "mpeg4", "-c:a", "aac",
                               "-f", "dash", "-seg_duration", "1", "-adaptation_sets",
                               "id=0,streams=v id=1,streams=a", (dir / "show.mpd").string()}});
    ASSERT_TRUE(made && made->success()) << (made ? made->err : made.error());
    ASSERT_TRUE(server.server().set_mount_point("/dash", dir.string()));
  }

  // A file of known length in pieces, held at its middle while the gate is closed. It
  // pauses once at a quarter: the tool gives no speed for what it read within a
  // millisecond of its start, and a tool slow to start on a busy machine finds the whole
  // first half waiting in the socket.
  void serve_file(const std::string& path, const std::string* body) {
    server.server().Get(path, [this, body](const httplib::Request&, httplib::Response& res) {
      auto paused = std::make_shared<bool>(false);
      res.set_content_provider(body->size(), "video/mp4",
                               [this, body, paused](size_t offset, size_t length, httplib::DataSink& sink) {
                                 if (offset >= body->size() / 4 && !*paused) {
                                   *paused = true;
                                   if (server.hold(std::chrono::milliseconds(50))) return false;
                                 }
                                 if (offset >= body->size() / 2) gate.pass();
                                 return sink.write(body->data() + offset, std::min(length, kPiece));
                               });
    });
  }
  void serve_page(const std::string& path, const std::string& title, const std::vector<std::string>& videos) {
    std::string html = "<html><head><title>" + title + "</title></head><body>";
    for (const auto& v : videos) html += "<video src=\"" + v + "\"></video>";
    html += "</body></html>";
    server.server().Get(path, [html](const httplib::Request&, httplib::Response& res) {
      res.set_content(html, "text/html");
    });
  }
  void serve_routes() {
    serve_file("/media/a.mp4", &clip_a);
    serve_file("/media/b.mp4", &clip_b);
    serve_file("/one/clip.mp4", &clip_a);
    serve_file("/two/clip.mp4", &clip_b);
    // Chunked, without a length.
    server.server().Get("/chunked.mp4", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("video/mp4", [this](size_t offset, httplib::DataSink& sink) {
        if (offset >= clip_a.size()) {
          sink.done();
          return true;
        }
        if (offset >= clip_a.size() / 2) gate.pass();
        return sink.write(clip_a.data() + offset, std::min(clip_a.size() - offset, kPiece));
      });
    });
    // The whole length announced, the connection closed at half of it.
    server.server().Get("/cut.mp4", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(clip_a.size(), "video/mp4",
                               [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                 if (offset >= clip_a.size() / 2) return false;
                                 return sink.write(clip_a.data() + offset,
                                                   std::min({length, kPiece, clip_a.size() / 2 - offset}));
                               });
    });
    server.server().Get(R"(/status/(\d+)(\.mp4)?)", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      res.set_content("<html><body>no</body></html>", "text/html");
    });
    serve_page("/pages/one.html", "One page", {"/media/a.mp4"});
    serve_page("/pages/two.html", "Two page", {"/media/a.mp4", "/media/b.mp4"});
    for (const char* code : {"403", "404", "500"})
      serve_page(std::string("/pages/video-") + code + ".html", "Broken", {std::string("/status/") + code + ".mp4"});
    serve_page("/pages/forged.html", "T&#10;[定时检查] FORGED&#27;[31mRED&#27;[0m&#1;", {"/media/a.mp4"});
    serve_page("/pages/dot.html", ".", {"/media/a.mp4"});
    serve_page("/pages/dotdot.html", "..", {"/media/a.mp4"});
    serve_page("/pages/refused.html", "Refused",
               {"http://127.0.0.1:" + std::to_string(refused_port()) + "/x.mp4"});
  }

  fw::headless::CallOutcome call(const std::string& name, const Json& args = Json::object()) {
    return page->call(name, args);
  }
  Json parse(const std::string& url) {
    auto out = call("parse_generic_video", {{"url", url}});
    EXPECT_TRUE(out.settled && out.ok) << out.text;
    return out.ok ? Json::parse(out.text) : Json();
  }
  std::string parse_failure(const std::string& url) {
    auto out = call("parse_generic_video", {{"url", url}});
    EXPECT_TRUE(out.settled && !out.ok) << out.text;
    return out.text;
  }
  void start(const std::string& id, const std::string& url) {
    auto out = call("start_generic_download",
                    {{"taskId", id}, {"url", url}, {"platform", "generic"}, {"formatId", "best"}});
    ASSERT_TRUE(out.settled && out.ok) << out.text;
    EXPECT_EQ(out.text, "null");
  }
  Json listed(const std::string& id) { return page->listed(id); }
  // Reads the list like the page until the task is as wanted; the last reading.
  Json until_listed(const std::string& id, const std::function<bool(const Json&)>& wanted) {
    Json t;
    for (int waited = 0; waited < 120000; waited += 20) {
      t = listed(id);
      if (!t.is_null() && wanted(t)) return t;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the task never became as wanted: " << t.dump();
    return t;
  }
  Json finished(const std::string& id) {
    runtime::wait_idle();
    return listed(id);
  }
  std::set<std::string> left_in_downloads() {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(downloads, ec)) names.insert(e.path().filename().string());
    return names;
  }
  std::size_t completions(const std::string& id) { return page->completions(id); }
  std::vector<std::string> lines_of(const std::string& id) {
    std::vector<std::string> lines;
    for (const auto& e : page->app().emitted()) {
      if (e.event != "generic-download-progress") continue;
      Json p = Json::parse(e.payload_json);
      if (p[0] == id) lines.push_back(p[1].get<std::string>());
    }
    return lines;
  }
  // Starts a download held at its middle and waits until the list shows it half done.
  Json start_held(const std::string& id, const std::string& url,
                  const std::function<bool(const Json&)>& half_done) {
    gate.close();
    start(id, url);
    return until_listed(id, half_done);
  }

  test::TempHome home;
  test::PathGuard path{"/usr/bin:/bin"};
  test::EnvGuard cache{"XDG_CACHE_HOME", (home.home() / ".cache").string()};
  test::EnvGuard proxies[6] = {{"http_proxy", std::nullopt},  {"https_proxy", std::nullopt},
                               {"HTTP_PROXY", std::nullopt},  {"HTTPS_PROXY", std::nullopt},
                               {"all_proxy", std::nullopt},   {"ALL_PROXY", std::nullopt}};
  Gate gate;
  std::string clip_a, clip_b, base;
  // After what its handlers read: it stops, and joins them, before those go.
  test::FakeServer server;
  fs::path downloads;
  std::optional<test::DownloaderPage> page;
};

// Byte for byte, without printing a video when it differs.
bool same_bytes(const fs::path& file, const std::string& expected) { return test::read_file(file) == expected; }

bool half_done(const Json& t) {
  double p = t["progress"].get<double>();
  return t["status"] == "Downloading" && p > 0 && p < 99 && !t["speed"].get<std::string>().empty();
}

// A speed figure, not a word for its absence.
bool has_speed(const Json& t) { return std::regex_match(t["speed"].get<std::string>(), std::regex(R"([0-9.]+[KMG]?i?B/s)")); }

}  // namespace

TEST_F(RealTool, ADirectFile) {
  Json info = parse(base + "/media/a.mp4");
  EXPECT_EQ(info["url"], base + "/media/a.mp4");
  EXPECT_EQ(info["title"], "a");
  EXPECT_EQ(info["platform"], "generic");
  EXPECT_EQ(info["thumbnail"], nullptr);
  EXPECT_EQ(info["qualities"].size(), 4u);

  // Past the pause the tool's lines carry a speed.
  Json mid = start_held("direct", base + "/media/a.mp4", [](const Json& t) { return half_done(t) && has_speed(t); });
  EXPECT_EQ(mid["title"], "a");
  EXPECT_TRUE(has_speed(mid)) << mid;
  // Held at its middle, no data comes: the speed says so instead of its last figure.
  Json stalled = until_listed("direct", [](const Json& t) { return t["speed"] == "等待数据..."; });
  EXPECT_EQ(stalled["status"], "Downloading");
  gate.open();
  Json done = finished("direct");
  EXPECT_EQ(done["status"], "Completed") << done;
  EXPECT_EQ(done["progress"], 100.0);
  EXPECT_EQ(done["speed"], "完成");
  EXPECT_EQ(done["file_path"], (downloads / "a.mp4").string());
  EXPECT_EQ(done["error"], nullptr);
  EXPECT_TRUE(same_bytes(downloads / "a.mp4", clip_a));
  EXPECT_EQ(left_in_downloads(), std::set<std::string>{"a.mp4"});
  EXPECT_EQ(completions("direct"), 1u);
}

// The tool takes a page with videos for a list of them; the first one is the answer and
// the only download.
TEST_F(RealTool, APageWithOneVideoAndAPageWithTwo) {
  for (const std::string name : {"one", "two"}) {
    std::string url = base + "/pages/" + name + ".html";
    std::string title = name == "one" ? "One page (1)" : "Two page (1)";
    Json info = parse(url);
    EXPECT_EQ(info["title"], title);
    EXPECT_EQ(info["platform"], "html5");

    start_held(name, url, half_done);
    gate.open();
    Json done = finished(name);
    EXPECT_EQ(done["status"], "Completed") << done;
    EXPECT_EQ(done["title"], title);
    EXPECT_EQ(done["file_path"], (downloads / (title + ".mp4")).string());
    EXPECT_TRUE(same_bytes(downloads / (title + ".mp4"), clip_a));
    EXPECT_EQ(left_in_downloads(), std::set<std::string>{title + ".mp4"});
    fs::remove(downloads / (title + ".mp4"));
  }
}

// The tool prints the size so far and the speed, no percentage: the task says the end is
// unknown (-1) and carries both.
TEST_F(RealTool, AChunkedBodyOfUnknownLength) {
  EXPECT_EQ(parse(base + "/chunked.mp4")["title"], "chunked");
  Json mid = start_held("chunked", base + "/chunked.mp4", [](const Json& t) {
    return t["progress"] == -1.0 && t["speed"].get<std::string>().find("/s") != std::string::npos;
  });
  EXPECT_EQ(mid["status"], "Downloading");
  EXPECT_TRUE(std::regex_match(mid["speed"].get<std::string>(), std::regex(R"([0-9.]+KiB [0-9.]+[KMG]?i?B/s)")))
      << mid;
  gate.open();
  Json done = finished("chunked");
  EXPECT_EQ(done["status"], "Completed") << done;
  EXPECT_EQ(done["progress"], 100.0);
  EXPECT_TRUE(same_bytes(downloads / "chunked.mp4", clip_a));
  EXPECT_EQ(left_in_downloads(), std::set<std::string>{"chunked.mp4"});
}

// The page itself answers with an error, or nobody answers: no row inside a longer word
// (the tool always says "Unable to download webpage") decides the message.
TEST_F(RealTool, ErrorAnswersAndARefusedConnectionWhenReading) {
  EXPECT_EQ(parse_failure(base + "/status/403"), kAccessDenied);
  EXPECT_EQ(parse_failure(base + "/status/404"), kNotFound);
  // No row fits: the tool's own reason, without its hint to report an issue.
  EXPECT_EQ(parse_failure(base + "/status/500"),
            "解析失败: ERROR: [generic] None: Unable to download webpage: HTTP Error 500: Internal Server Error "
            "(caused by <HTTPError 500: 'Internal Server Error'>)");
  std::string refused = "http://127.0.0.1:" + std::to_string(refused_port()) + "/x.mp4";
  EXPECT_EQ(parse_failure(refused),
            "解析失败: ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno 111] "
            "Connection refused> (caused by URLError(ConnectionRefusedError(111, 'Connection refused')))");
  EXPECT_EQ(left_in_downloads(), std::set<std::string>{});
}

// The page reads, its video does not come: the task ends in Error with the tool's reason.
TEST_F(RealTool, ErrorAnswersAndARefusedConnectionWhenDownloading) {
  struct Case {
    std::string page, error;
  } cases[] = {
      {"/pages/video-403.html", std::string("下载失败: ") + kAccessDenied},
      {"/pages/video-404.html", std::string("下载失败: ") + kNotFound},
      {"/pages/video-500.html",
       "下载失败: ERROR: [download] Got error: HTTP Error 500: Internal Server Error. Giving up after 10 retries"},
      {"/pages/refused.html",
       "下载失败: ERROR: [download] Got error: <urlopen error [Errno 111] Connection refused>. Giving up "
       "after 10 retries"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse(base + c.page)["title"], c.page == "/pages/refused.html" ? "Refused (1)" : "Broken (1)");
    start(c.page, base + c.page);
    Json failed = finished(c.page);
    EXPECT_EQ(failed["status"], "Error") << c.page;
    EXPECT_EQ(failed["error"], c.error) << c.page;
    EXPECT_EQ(failed["progress"], 0.0) << c.page;
    EXPECT_EQ(failed["file_path"], nullptr);
    EXPECT_EQ(completions(c.page), 0u);
    EXPECT_EQ(left_in_downloads(), std::set<std::string>{}) << c.page;
  }
}

// Every answer breaks off at half the file, also the one resuming from there.
TEST_F(RealTool, ABodyCutOff) {
  EXPECT_EQ(parse(base + "/cut.mp4")["title"], "cut");
  start("cut", base + "/cut.mp4");
  Json failed = finished("cut");
  EXPECT_EQ(failed["status"], "Error") << failed;
  EXPECT_EQ(failed["error"], "下载失败: ERROR: Did not get any data blocks");
  std::string cut_at = std::to_string(clip_a.size() / 2), size = std::to_string(clip_a.size());
  auto lines = lines_of("cut");
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "[download] Got error: Downloaded " + cut_at + " bytes, expected " + size +
                          " bytes. Retrying (1/10)..."),
            lines.end());
  // Progress stays where the body broke off; the half-written file is gone.
  EXPECT_EQ(failed["progress"], 50.0);
  EXPECT_EQ(left_in_downloads(), std::set<std::string>{});
}

// The tool would call the second "already downloaded" and the task would end as the first
// one's file.
TEST_F(RealTool, TwoVideosOfOneTitleGetAFileEach) {
  EXPECT_EQ(parse(base + "/one/clip.mp4")["title"], "clip");
  EXPECT_EQ(parse(base + "/two/clip.mp4")["title"], "clip");
  start("first", base + "/one/clip.mp4");
  Json first = finished("first");
  start("second", base + "/two/clip.mp4");
  Json second = finished("second");
  EXPECT_EQ(first["file_path"], (downloads / "clip.mp4").string());
  EXPECT_EQ(second["status"], "Completed") << second;
  EXPECT_EQ(second["file_path"], (downloads / "clip (2).mp4").string());
  EXPECT_TRUE(same_bytes(downloads / "clip.mp4", clip_a));
  EXPECT_TRUE(same_bytes(downloads / "clip (2).mp4", clip_b));
  EXPECT_EQ(left_in_downloads(), (std::set<std::string>{"clip.mp4", "clip (2).mp4"}));
  for (const auto& line : lines_of("second")) EXPECT_EQ(line.find("already been downloaded"), std::string::npos);
  EXPECT_EQ(completions("first"), 1u);
  EXPECT_EQ(completions("second"), 1u);
}

TEST_F(RealTool, ACancelInTheMiddle) {
  Json mid = start_held("cancel", base + "/media/b.mp4", half_done);
  EXPECT_EQ(mid["title"], "b");
  // The tool writes its partial file in the task's own folder, under no name of the
  // downloads folder.
  EXPECT_EQ(left_in_downloads(), std::set<std::string>{".yt-dlp-partial"});
  ASSERT_TRUE(fs::exists(downloads / ".yt-dlp-partial" / "1" / "video.mp4.part"));
  auto out = call("cancel_generic_download", {{"taskId", "cancel"}});
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.text, "null");
  Json cancelled = finished("cancel");
  EXPECT_EQ(cancelled["status"], "Cancelled");
  EXPECT_GT(cancelled["progress"].get<double>(), 0.0);
  EXPECT_LT(cancelled["progress"].get<double>(), 99.0);
  EXPECT_EQ(completions("cancel"), 0u);
  EXPECT_EQ(left_in_downloads(), std::set<std::string>{});
}

// Without the program's "--ignore-config" the user's settings would rule: the title
// printed, nothing written, the archive consulted.
TEST_F(RealTool, TheUsersOwnSettingsChangeNothing) {
  fs::create_directories(downloads);
  auto by_hand = process::run({"/usr/bin/yt-dlp", {"--", base + "/media/a.mp4"}, downloads});
  ASSERT_TRUE(by_hand && by_hand->success()) << (by_hand ? by_hand->err : by_hand.error());
  EXPECT_EQ(by_hand->out, "a\n");
  EXPECT_EQ(left_in_downloads(), std::set<std::string>{});

  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(parse(base + "/media/a.mp4")["title"], "a");
    std::string id = "mine-" + std::to_string(round);
    start(id, base + "/media/a.mp4");
    Json done = finished(id);
    EXPECT_EQ(done["status"], "Completed") << done;
  }
  EXPECT_TRUE(same_bytes(downloads / "a.mp4", clip_a));
  EXPECT_TRUE(same_bytes(downloads / "a (2).mp4", clip_a));
  EXPECT_EQ(left_in_downloads(), (std::set<std::string>{"a.mp4", "a (2).mp4"}));
  EXPECT_FALSE(fs::exists(home.home() / "archive.txt"));
}

// Video and audio apart: each quality falls back to the two merged into one file by
// ffmpeg. Without ffmpeg the quality is what it was and such a page cannot be had.
TEST_F(RealTool, ADashPageIsMergedIntoOneFileWithBothStreams) {
  std::string url = base + "/dash/show.mpd";
  EXPECT_EQ(parse(url)["title"], "show");
  for (const char* quality : {"best", "best[height<=?720]"}) {
    auto out = call("start_generic_download",
                    {{"taskId", quality}, {"url", url}, {"platform", "generic"}, {"formatId", quality}});
    ASSERT_TRUE(out.ok) << out.text;
    Json done = finished(quality);
    ASSERT_EQ(done["status"], "Completed") << done;
    fs::path file = done["file_path"].get<std::string>();
    EXPECT_EQ(file.parent_path(), downloads);
    auto streams = process::run({"/usr/bin/ffprobe",
                                 {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0",
                                  file.string()}});
    ASSERT_TRUE(streams && streams->success());
    EXPECT_EQ(streams->out, "video\naudio\n") << quality;
    fs::remove(file);
  }
  EXPECT_EQ(left_in_downloads(), std::set<std::string>{});

  home.set_endpoints(R"({"ffmpeg": "/nonexistent/ffmpeg"})");
  start("no-ffmpeg", url);
  Json failed = finished("no-ffmpeg");
  EXPECT_EQ(failed["status"], "Error");
  EXPECT_EQ(failed["error"], "下载失败: ERROR: [generic] show: Requested format is not available.");
  EXPECT_EQ(left_in_downloads(), std::set<std::string>{});
}

// A page's title brings control characters (a line break, terminal escapes) or would
// make a hidden name: the files on disk get visible names without them.
TEST_F(RealTool, HostileTitlesGiveVisibleNamesWithoutControlCharacters) {
  struct Case {
    std::string page, title, file;
  } cases[] = {
      {"/pages/forged.html", "T\n[定时检查] FORGED\x1b[31mRED\x1b[0m\x01 (1)", "T [定时检查] FORGED[31mRED[0m (1).mp4"},
      {"/pages/dot.html", ". (1)", "(1).mp4"},
      {"/pages/dotdot.html", ".. (1)", "(1) (2).mp4"},
  };
  std::set<std::string> files;
  for (const auto& c : cases) {
    start(c.page, base + c.page);
    Json done = finished(c.page);
    EXPECT_EQ(done["status"], "Completed") << done;
    EXPECT_EQ(done["title"], c.title);  // shown as the text it is
    EXPECT_EQ(done["file_path"], (downloads / c.file).string());
    EXPECT_TRUE(same_bytes(downloads / c.file, clip_a)) << c.file;
    files.insert(c.file);
  }
  EXPECT_EQ(left_in_downloads(), files);
}

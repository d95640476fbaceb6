// The Qt backend, end to end: the probe program runs real web views on fixture
// pages (under the display the tests run in, else off screen) and reports what the
// pages saw.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "platform/process.h"
#include "support/temp_home.h"

namespace velmora::fw {
namespace {

using namespace std::chrono_literals;

struct Report {
  int exit_code = -1;
  std::multimap<std::string, std::string> results;
  std::vector<std::string> lines;
  std::string value(const std::string& key) const {
    auto it = results.find(key);
    return it == results.end() ? "<missing>" : it->second;
  }
  bool has(const std::string& key) const { return results.count(key) > 0; }
};

void engine_environment() {
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  if (!std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) {
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-background-networking", 1);
  }
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

class Probe {
 public:
  Probe(std::vector<std::string> args, std::optional<std::filesystem::path> cwd = std::nullopt) {
    process::Command command{VELMORA_PROBE, std::move(args), cwd};
    auto child = process::Child::spawn(
        command, [this](const std::string& line) { take(line); },
        [this](const std::string& line) {
          std::lock_guard lock(mutex_);
          report_.lines.push_back("stderr: " + line);
        });
    if (!child) throw std::runtime_error(child.error());
    child_ = std::move(child.value());
  }
  Report finish() {
    int code = child_->wait();
    std::lock_guard lock(mutex_);
    report_.exit_code = code;
    return report_;
  }
  bool wait_for(const std::string& key, std::chrono::seconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
      {
        std::lock_guard lock(mutex_);
        if (report_.has(key)) return true;
      }
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

 private:
  void take(const std::string& line) {
    std::lock_guard lock(mutex_);
    report_.lines.push_back(line);
    if (line.rfind("RESULT ", 0) != 0) return;
    auto rest = line.substr(7);
    auto space = rest.find(' ');
    report_.results.emplace(rest.substr(0, space), space == std::string::npos ? "" : rest.substr(space + 1));
  }
  std::mutex mutex_;
  Report report_;
  std::unique_ptr<process::Child> child_;
};

std::string dump(const Report& r) {
  std::string out;
  for (const auto& l : r.lines) out += l + "\n";
  return out;
}

std::string unique_identifier(const std::string& name) {
  return "com.velmora.probe." + name + "." + std::to_string(::getpid());
}

TEST(QtBackend, PagesCommandsEventsFramesOutsidePagesVideoAndExit) {
  engine_environment();
  test::TempHome home;
  auto video = home.home() / "clip one.mp4";
  auto made = process::run({"ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25",
                                       "-t", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-movflags",
                                       "+faststart", video.string()}});
  ASSERT_TRUE(made && made->success()) << (made ? made->err : made.error());

  Probe probe({"bridge", "--fixture", VELMORA_FIXTURE, "--outside", VELMORA_OUTSIDE, "--video",
               video.string(), "--identifier", unique_identifier("bridge")});
  Report r = probe.finish();
  SCOPED_TRACE(dump(r));
  ASSERT_EQ(r.value("pages-ready"), "yes");

  // Pages of our scheme in two windows and in same-origin frames: exact JSON back,
  // async answers from workers, the program's texts for refusals.
  for (std::string page : {"control", "wallpaper", "child-control", "child-wallpaper"}) {
    SCOPED_TRACE(page);
    EXPECT_EQ(r.value("typeof:" + page), "object");
    EXPECT_EQ(r.value("listen:" + page), "ok");
    EXPECT_EQ(r.value("compact:" + page), "{\"b\":1,\"a\":[1,2.5,\"x\"],\"c\":null}");
    EXPECT_EQ(r.value("later:" + page),
              "[{\"z\":\"worker\",\"n\":1},{\"z\":\"worker\",\"n\":2},{\"z\":\"worker\",\"n\":3}]");
    EXPECT_EQ(r.value("missing:" + page), "rejected Command open_file not found");
    EXPECT_EQ(r.value("fail:" + page), "rejected 出错了 failure");
    EXPECT_EQ(r.value("fullscreen:" + page), "rejected Command window.set_fullscreen not allowed by ACL");
    EXPECT_NE(r.value("read:" + page).find("rejected reading /etc/hostname is not allowed"), std::string::npos);
    // The event emitted from a worker holding the lock the loop waited on.
    EXPECT_EQ(r.value("tick:" + page), "tick {\"b\":1,\"a\":2}");
    EXPECT_FALSE(r.has("tock:" + page));
  }
  // Our own page in a window without the capability: own commands yes, built-ins no.
  EXPECT_EQ(r.value("compact:video-browser"), "{\"b\":1,\"a\":[1,2.5,\"x\"],\"c\":null}");
  EXPECT_EQ(r.value("listen:video-browser"), "rejected Command event.listen not allowed by ACL");
  EXPECT_FALSE(r.has("tick:video-browser"));

  // Outside pages: no page API in a window or in a frame, forged bridge calls dropped,
  // no local files, no way into our scheme.
  EXPECT_EQ(r.value("outside-main-api"), "undefined");
  EXPECT_EQ(r.value("outside-main-bridge"), "undefined");
  // A window built on an outside address has no bridge at all.
  EXPECT_EQ(r.value("outside-forge"), "no transport");
  EXPECT_FALSE(r.has("forged-call"));
  EXPECT_FALSE(r.has("forged-report"));
  EXPECT_NE(r.value("outside-asset"), "status 200");
  EXPECT_EQ(r.results.count("outside-frame-api:framed"), 2u);  // in control and in the outside page
  for (auto [it, end] = r.results.equal_range("outside-frame-api:framed"); it != end; ++it) {
    EXPECT_EQ(it->second.rfind("undefined ", 0), 0u) << it->second;
  }
  EXPECT_EQ(r.value("outside-still-here").find("http://127.0.0.1:"), 0u);
  EXPECT_FALSE(r.has("typeof:evil"));

  // Opaque-origin frames (and their workers) load the pinned libraries and nothing else
  // of ours; outside pages load neither.
  EXPECT_EQ(r.value("sandbox-api:control"), "undefined");
  EXPECT_EQ(r.value("sandbox-library:control"), "42");
  EXPECT_EQ(r.value("sandbox-other:control"), "failed");
  EXPECT_EQ(r.value("sandbox-worker:control"), "worker 42");
  EXPECT_EQ(r.value("outside-library"), "failed");

  // A local video through the asset scheme: byte ranges, playback, loop.
  EXPECT_EQ(r.value("range:control"), "206 bytes 0-9/" + std::to_string(std::filesystem::file_size(video)) + " 10");
  EXPECT_EQ(r.value("video-playing:control"), "yes");
  EXPECT_EQ(r.value("video-looped:control"), "yes");
  EXPECT_FALSE(r.has("video-error:control"));

  // The exit request: the handler sees Some(0) and may block; then the process ends 0.
  EXPECT_EQ(r.value("exit-requested"), "Some(0)");
  EXPECT_EQ(r.value("exit-handler"), "done");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(QtBackend, WindowsFromAnyThreadTheirEventsHooksAndStorage) {
  engine_environment();
  test::TempHome home;
  std::string id = unique_identifier("windows");
  auto chosen = home.home() / "chosen.velmora";
  for (std::string stored : {"empty", "kept"}) {
    SCOPED_TRACE("run with storage " + stored);
    std::filesystem::remove(chosen);
    Probe probe({"windows", "--fixture", VELMORA_FIXTURE, "--identifier", id, "--video", chosen.string()});
    Report r = probe.finish();
    SCOPED_TRACE(dump(r));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.value("order"), "setup,ready,none");
    EXPECT_EQ(r.value("tray"), "ok");  // no tray host under the test display
    EXPECT_EQ(r.value("tray-menu"), "quit");
    EXPECT_EQ(r.value("window-menu"), "wallpaper sync");
    EXPECT_EQ(r.value("build:control"), "ok");
    EXPECT_EQ(r.value("build-again:control"), "a window with label `control` already exists");
    EXPECT_EQ(r.value("visible-at-build"), "no");
    EXPECT_EQ(r.value("visible-after-show"), "yes");
    EXPECT_EQ(r.value("ops"), "ok");
    EXPECT_EQ(r.value("visible-after-hide"), "no");
    EXPECT_EQ(r.value("handle"), "7000");
    EXPECT_EQ(r.value("url"), "velmora://localhost/probe/page.html?name=control&store=1");
    EXPECT_EQ(r.value("stored:control"), stored);
    EXPECT_FALSE(r.has("ready:denied"));
    EXPECT_EQ(r.value("new-window"), "https://example.com/popup");
    // Fully encoded, as the navigation handler sees it.
    EXPECT_EQ(r.value("url-after-navigate"), "velmora://localhost/probe/page.html?name=moved&q=a%20b%E4%B8%AD");
    EXPECT_EQ(r.value("close-requested:control"), "yes");
    EXPECT_EQ(r.value("after-prevented-close"), "kept");
    EXPECT_EQ(r.value("close-requested:wallpaper"), "yes");
    EXPECT_EQ(r.value("destroyed:wallpaper"), "yes");
    EXPECT_EQ(r.value("own-destroyed:wallpaper"), "yes");
    EXPECT_EQ(r.value("listener"), "ok");
    EXPECT_EQ(r.results.count("window-menu"), 1u);  // the close item is no menu event
    EXPECT_EQ(r.value("after-close"), "gone");
    EXPECT_EQ(r.value("op-after-close"), "window not found");
    // The page's file access: only what the user chose, whole files, bytes intact.
    EXPECT_EQ(r.value("dialog-save"), "answered");
    EXPECT_EQ(r.value("saved"), chosen.string());
    EXPECT_EQ(r.value("written"), "ok");
    EXPECT_EQ(std::filesystem::file_size(chosen), 70000u);
    EXPECT_EQ(r.value("read-before-open"), "rejected reading " + chosen.string() +
                                               " is not allowed: only files chosen in an open dialog can be read");
    EXPECT_EQ(r.value("opened"), chosen.string());
    EXPECT_EQ(r.value("read"), "70000 same");
    EXPECT_EQ(r.value("confirm"), "true");
    EXPECT_EQ(r.value("message-format"), "plain");
    EXPECT_EQ(r.value("hooks"),
              "created control;created wallpaper;visible 9000 1;visible 7000 1;visible 7000 0;"
              "created bilibili-browser;visible 16000 1;visible 9000 0;destroyed 9000");
  }
}

TEST(QtBackend, SecondStartHandsItsArgumentsToTheFirstAndExitsZero) {
  engine_environment();
  test::TempHome home;
  std::string id = unique_identifier("single");
  Probe first({"single", "--fixture", VELMORA_FIXTURE, "--identifier", id});
  ASSERT_TRUE(first.wait_for("started", 30s));

  auto elsewhere = home.home() / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  Probe second({"single", "--fixture", VELMORA_FIXTURE, "--identifier", id, "--autostart", "x"},
               elsewhere);
  Report s = second.finish();
  EXPECT_EQ(s.exit_code, 0) << dump(s);
  EXPECT_FALSE(s.has("started")) << dump(s);

  Report f = first.finish();
  SCOPED_TRACE(dump(f));
  std::string handed = f.value("second-instance");
  EXPECT_NE(handed.find("\"--autostart\",\"x\"]"), std::string::npos);
  EXPECT_NE(handed.find(" " + elsewhere.string() + " on-loop"), std::string::npos);
  EXPECT_EQ(f.exit_code, 0);
}

}  // namespace
}  // namespace velmora::fw

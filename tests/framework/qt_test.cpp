// The Qt backend, end to end: the probe program runs real web views on fixture
// pages (under the display the tests run in, else off screen) and reports what the
// pages saw.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "framework/qt/service_workers.h"
#include "platform/process.h"
#include "support/fake_server.h"
#include "support/files.h"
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
  Probe(std::vector<std::string> args, std::optional<std::filesystem::path> cwd = std::nullopt,
        std::string program = VELMORA_PROBE) {
    process::Command command{std::move(program), std::move(args), cwd};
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
  // finish(), but a probe still running after limit is stopped (exit code -1).
  Report finish_within(std::chrono::seconds limit) {
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
      auto until = std::chrono::steady_clock::now() + limit;
      while (!done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
      if (!done) child_->kill();
    });
    Report r = finish();
    done = true;
    watchdog.join();
    return r;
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
    // Qt's stock dialogs speak Chinese; the page's own script dialogs carry the
    // program's name as their title, never the page's address.
    EXPECT_EQ(r.value("title:save"), "另存为");
    EXPECT_EQ(r.value("title:open"), "打开");
    EXPECT_EQ(r.value("buttons:save"), "保存(&S),取消");
    EXPECT_EQ(r.value("buttons:open"), "取消,打开(&O)");
    EXPECT_EQ(r.value("buttons:confirm"), "取消,确定");
    for (std::string step : {"alert", "script-confirm", "prompt"}) {
      EXPECT_EQ(r.value("dialog-" + step), "answered") << step;
      EXPECT_EQ(r.value("title:" + step), "VelmoraProbe") << step;
    }
    EXPECT_EQ(r.value("buttons:alert"), "确定");
    EXPECT_EQ(r.value("buttons:script-confirm"), "取消,确定");
    EXPECT_EQ(r.value("script-confirmed"), "true");
    EXPECT_EQ(r.value("prompted"), "默认");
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

// An environment variable set (or unset) for as long as the value lives.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value->c_str(), 1) : unsetenv(name);
  }
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Without the user's runtime folder: a folder of the guard's own in the temporary
// folder, made by it and closed to others.
class GuardFolder : public ::testing::Test {
 protected:
  GuardFolder()
      : tmp_(home_.home() / "tmp"),
        runtime_("XDG_RUNTIME_DIR", std::nullopt),
        temp_("TMPDIR", (home_.home() / "tmp").string()),
        own_(tmp_ / ("velmora-" + std::to_string(::getuid()))) {
    engine_environment();
    std::filesystem::create_directories(tmp_);
  }
  // A first copy, then a second (with extra arguments) that must hand over to it;
  // what the first copy reported.
  Report start_twice(const std::string& id, const std::vector<std::string>& extra = {}) {
    Probe first({"single", "--fixture", VELMORA_FIXTURE, "--identifier", id});
    EXPECT_TRUE(first.wait_for("started", 60s));
    std::vector<std::string> args{"single", "--fixture", VELMORA_FIXTURE, "--identifier", id};
    args.insert(args.end(), extra.begin(), extra.end());
    Probe second(args);
    Report s = second.finish_within(60s);
    EXPECT_EQ(s.exit_code, 0) << dump(s);
    EXPECT_FALSE(s.has("started")) << dump(s);
    Report f = first.finish_within(30s);
    EXPECT_TRUE(f.has("second-instance")) << dump(f);
    return f;
  }
  std::filesystem::path with_extension(const std::filesystem::path& dir, const std::string& ext) {
    for (const auto& p : entries(dir))
      if (p.extension() == ext) return p;
    return {};
  }
  bool logged(const Report& r, const std::string& part) {
    for (const auto& l : r.lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<std::filesystem::path> entries(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path());
    return out;
  }
  std::filesystem::path lock_file() { return with_extension(own_, ".lock"); }

  test::TempHome home_;
  std::filesystem::path tmp_;
  ScopedEnv runtime_, temp_;
  std::filesystem::path own_;
};

TEST_F(GuardFolder, TheGuardMakesAPrivateFolderOfItsOwn) {
  start_twice(unique_identifier("own-folder"));
  struct stat st {};
  ASSERT_EQ(::lstat(own_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::getuid());
  EXPECT_FALSE(lock_file().empty());
  // Nothing of the guard lies loose in the temporary folder itself.
  for (const auto& p : entries(tmp_)) {
    if (p.filename().string().rfind("velmora", 0) == 0) {
      EXPECT_EQ(p, own_);
    }
  }
}

TEST_F(GuardFolder, AFolderOthersCanWriteIntoIsPassedOver) {
  std::filesystem::create_directories(own_);
  ::chmod(own_.c_str(), 0777);
  start_twice(unique_identifier("open-folder"));
  EXPECT_TRUE(entries(own_).empty()) << "the guard put nothing in it";
  // A link under the name, to a folder that is the user's own, is passed over too.
  std::filesystem::remove(own_);
  auto elsewhere = home_.home() / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  ::chmod(elsewhere.c_str(), 0700);
  std::filesystem::create_directory_symlink(elsewhere, own_);
  start_twice(unique_identifier("linked-folder"));
  EXPECT_TRUE(entries(elsewhere).empty());
}

TEST_F(GuardFolder, ALockThatIsNeverGivenUpDelaysTheStartOnly) {
  std::string id = unique_identifier("held-lock");
  start_twice(id);
  auto lock = lock_file();
  ASSERT_FALSE(lock.empty());
  int fd = ::open(lock.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);  // a copy that hangs holding it
  auto begun = std::chrono::steady_clock::now();
  Probe first({"single", "--fixture", VELMORA_FIXTURE, "--identifier", id});
  EXPECT_TRUE(first.wait_for("started", 60s));
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 40s);
  Probe second({"single", "--fixture", VELMORA_FIXTURE, "--identifier", id});
  EXPECT_EQ(second.finish_within(60s).exit_code, 0);
  Report f = first.finish_within(30s);
  EXPECT_TRUE(f.has("second-instance")) << dump(f);
  ::close(fd);
}

// A runtime folder whose socket path is longer than a socket address may be: the
// socket goes to the guard's short folder, both copies find it there, and the
// running copy says why.
TEST_F(GuardFolder, ASocketPathTooLongForTheSystemMovesToAShortPrivateFolder) {
  auto runtime = home_.home() / "run";
  runtime += "/" + std::string(109 - runtime.string().size() - 1, 'r');
  ASSERT_EQ(runtime.string().size(), 109u);
  std::filesystem::create_directories(runtime);
  ::chmod(runtime.c_str(), 0700);
  ScopedEnv long_runtime("XDG_RUNTIME_DIR", runtime.string());
  Report f = start_twice(unique_identifier("long-runtime"));
  EXPECT_FALSE(with_extension(runtime, ".lock").empty());
  EXPECT_TRUE(with_extension(runtime, ".sock").empty());
  struct stat st {};
  ASSERT_EQ(::lstat(own_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The socket itself goes when the running copy ends.
  EXPECT_TRUE(logged(f, "is longer than a socket address may be; listening on " + own_.string() + "/velmora-"))
      << dump(f);
}

// A later start whose message is too large, or unreadable, still reaches the
// running copy, which logs what it could not take.
TEST_F(GuardFolder, AMessageTooLargeOrUnreadableStillCountsAsASecondStart) {
  std::vector<std::string> huge(10, std::string(110000, 'a'));
  Report f = start_twice(unique_identifier("huge-message"), huge);
  EXPECT_EQ(f.value("second-instance"), "[]  on-loop");
  EXPECT_TRUE(logged(f, "another start sent more than 1 MiB; its arguments and folder were not taken")) << dump(f);

  std::string id = unique_identifier("garbled-message");
  Probe first({"single", "--fixture", VELMORA_FIXTURE, "--identifier", id});
  ASSERT_TRUE(first.wait_for("started", 60s));
  auto socket_path = with_extension(own_, ".sock");
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const char garbled[] = "{\"args\":7}\n";
  ASSERT_EQ(::write(fd, garbled, sizeof garbled - 1), static_cast<ssize_t>(sizeof garbled - 1));
  Report g = first.finish_within(30s);
  ::close(fd);
  EXPECT_EQ(g.value("second-instance"), "[]  on-loop");
  EXPECT_TRUE(logged(g, "another start sent a message that could not be read")) << dump(g);
}

// A socket that another user left under the guard's name is no running copy of
// ours: the start goes on as the first copy instead of handing itself over.
TEST_F(GuardFolder, ASocketOfAnotherUserIsNotTrusted) {
  if (::getuid() != 0) GTEST_SKIP() << "making a file of another user needs root";
  std::string id = unique_identifier("foreign-socket");
  start_twice(id);
  auto lock = lock_file();
  ASSERT_FALSE(lock.empty());
  std::string socket_path = lock.string().substr(0, lock.string().size() - 5) + ".sock";
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  ASSERT_EQ(::chown(socket_path.c_str(), 65534, 65534), 0);
  Probe planted_over({"single", "--fixture", VELMORA_FIXTURE, "--identifier", id});
  EXPECT_TRUE(planted_over.wait_for("started", 60s));
  Probe second({"single", "--fixture", VELMORA_FIXTURE, "--identifier", id});
  EXPECT_EQ(second.finish_within(60s).exit_code, 0);
  EXPECT_TRUE(planted_over.finish_within(30s).has("second-instance"));
  ::close(listener);
}

// The page scheme alone in front of the engine, in a bare view without the request guard:
// a page of ours frames a site whose Service Worker answers the frame's next navigation with
// a redirect to one of our pages. The worker answers (the site's server never hears of that
// navigation), and the scheme refuses its redirect as it refuses a server's.
TEST(QtSchemes, AServiceWorkersRedirectToOurPagesIsRefused) {
  engine_environment();
  test::TempHome home;
  test::FakeServer site;
  std::atomic<int> asked_stored{0};
  site.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        "<!doctype html><script>navigator.serviceWorker.register('/sw.js', {scope: '/'})"
        ".then(() => navigator.serviceWorker.ready)"
        ".then(() => parent.postMessage('ready', '*'), (e) => parent.postMessage(String(e), '*'));</script>",
        "text/html");
  });
  site.server().Get("/sw.js", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(
        "self.addEventListener('install', () => self.skipWaiting());"
        "self.addEventListener('activate', (e) => e.waitUntil(self.clients.claim()));"
        "self.addEventListener('fetch', (e) => { if (new URL(e.request.url).pathname === '/stored')"
        " e.respondWith(Response.redirect('velmora://localhost/probe/page.html?name=worker', 302)); });",
        "text/javascript");
  });
  site.server().Get("/stored", [&](const httplib::Request&, httplib::Response& res) {
    ++asked_stored;
    res.set_content("<!doctype html><p>from the network</p>", "text/html");
  });
  site.start();

  Probe view({"--storage", (home.home() / "profile").string(), "--pages", VELMORA_FIXTURE, "--url",
              "velmora://localhost/probe/worker-frame.html?site=" + site.base()},
             std::nullopt, VELMORA_ENGINE_VIEW);
  Report r = view.finish_within(60s);
  SCOPED_TRACE(dump(r));
  EXPECT_EQ(r.exit_code, 0);
  auto [first, last] = r.results.equal_range("title");
  ASSERT_NE(first, last);
  EXPECT_EQ(std::prev(last)->second, "done not ours");
  EXPECT_EQ(asked_stored.load(), 0);
  bool said = false;
  for (const auto& line : r.lines) {
    said = said || line == "redirect refused: an outside server sent a frame to "
                           "velmora://localhost/probe/page.html?name=worker";
  }
  EXPECT_TRUE(said);
}

// What goes from a profile folder at start, and what stays: the pages' storage, and
// anything a link inside the folder points to.
TEST(ServiceWorkers, OnlyTheirRegistrationsAndScriptsLeaveTheProfile) {
  test::TempHome home;
  auto folder = home.home() / "profile";
  auto workers = folder / "Service Worker";
  for (auto part : {"Database/LOG", "ScriptCache/index", "CacheStorage/a/index"}) {
    test::write_file(workers / part, "x");
  }
  for (auto part : {"Local Storage/leveldb/LOG", "IndexedDB/http_127.0.0.1_1.indexeddb.leveldb/LOG", "Cookies"}) {
    test::write_file(folder / part, "x");
  }
  auto removed = qt::remove_service_workers(folder);
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_TRUE(*removed);
  EXPECT_FALSE(std::filesystem::exists(workers / "Database"));
  EXPECT_FALSE(std::filesystem::exists(workers / "ScriptCache"));
  EXPECT_TRUE(std::filesystem::exists(workers / "CacheStorage/a/index"));
  EXPECT_TRUE(std::filesystem::exists(folder / "Local Storage/leveldb/LOG"));
  EXPECT_TRUE(std::filesystem::exists(folder / "IndexedDB/http_127.0.0.1_1.indexeddb.leveldb/LOG"));
  EXPECT_TRUE(std::filesystem::exists(folder / "Cookies"));
  // Nothing left: nothing said.
  removed = qt::remove_service_workers(folder);
  ASSERT_TRUE(removed);
  EXPECT_FALSE(*removed);
  removed = qt::remove_service_workers(home.home() / "no profile yet");
  ASSERT_TRUE(removed);
  EXPECT_FALSE(*removed);
  EXPECT_FALSE(std::filesystem::exists(home.home() / "no profile yet"));

  // Links to elsewhere, in place of the folder or of its parts: what they point to stays.
  auto elsewhere = home.home() / "elsewhere";
  test::write_file(elsewhere / "Database/keep", "x");
  test::write_file(elsewhere / "ScriptCache/keep", "x");
  auto linked = home.home() / "linked";
  std::filesystem::create_directories(linked);
  std::filesystem::create_directory_symlink(elsewhere, linked / "Service Worker");
  removed = qt::remove_service_workers(linked);
  ASSERT_TRUE(removed);
  EXPECT_FALSE(*removed);
  auto parts = home.home() / "parts";
  std::filesystem::create_directories(parts / "Service Worker");
  std::filesystem::create_directory_symlink(elsewhere / "Database", parts / "Service Worker/Database");
  removed = qt::remove_service_workers(parts);
  ASSERT_TRUE(removed);
  EXPECT_TRUE(*removed);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(parts / "Service Worker/Database")));
  EXPECT_TRUE(std::filesystem::exists(elsewhere / "Database/keep"));
  EXPECT_TRUE(std::filesystem::exists(elsewhere / "ScriptCache/keep"));
}

}  // namespace
}  // namespace velmora::fw

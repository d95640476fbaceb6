// An exit while a generic download (Debian's yt-dlp) and a Bilibili download run
// against a site on 127.0.0.1: before its five steps the exit stops both as a cancel
// does and waits until their runs have ended, so no partial file is left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "bili_download/download_task.h"
#include "bili_download/task_table.h"
#include "core_fixture.h"
#include "platform/async_runtime.h"
#include "platform/json.h"
#include "support/fake_server.h"
#include "video_downloader/task_commands.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ExitDuringDownloads : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // The tool goes straight to 127.0.0.1, whatever the machine's proxy.
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      ::unsetenv(name);
    auto slow = [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(kSize, "video/mp4", [this](size_t, size_t, httplib::DataSink& sink) {
        if (closing_) return false;
        std::this_thread::sleep_for(20ms);
        return sink.write(piece_.data(), piece_.size());
      });
    };
    server_.server().Get("/media/big.mp4", slow);
    server_.server().Get("/stream/slow.mp4", slow);
    server_.server().Get("/x/web-interface/view", [this](const httplib::Request&, httplib::Response& res) {
      // Held, when asked, until the test ends: a request that nothing can cut short.
      while (hold_view_ && !closing_) std::this_thread::sleep_for(10ms);
      res.set_content(R"({"code":0,"data":{"title":"慢视频","pic":"","cid":100,"aid":200}})", "application/json");
    });
    server_.server().Get("/x/player/playurl", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"code":0,"data":{"quality":64,"durl":[{"url":")" + server_.base() +
                          R"(/stream/slow.mp4"}]}})",
                      "application/json");
    });
    server_.start();
    home_->set_endpoints(Json{{"bili_www", server_.base()},
                              {"bili_api", server_.base()},
                              {"bili_domains", {"127.0.0.1"}},
                              {"bili_site_domain", "127.0.0.1"},
                              {"bili_cookie_schemes", {"http", "https"}}}
                             .dump());
    downloads_ = home_->data() / "Velmora" / "downloads";
  }
  void TearDown() override {
    closing_ = true;
    runtime::wait_idle();
    server_.stop();
    CoreTest::TearDown();
  }

  std::vector<std::string> left_in_downloads() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(downloads_, ec)) names.push_back(e.path().filename().string());
    return names;
  }
  bool partial_file(const std::string& stem) const {
    auto names = left_in_downloads();
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) {
      return n.starts_with(stem) && n.ends_with(".part");
    });
  }
  // The generic downloader's tool writes in a work folder of the run's own.
  bool generic_partial_file() const {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(downloads_ / ".yt-dlp-partial", ec))
      if (e.path().filename().string().ends_with(".part")) return true;
    return false;
  }
  Json generic_task(const std::string& id) const {
    for (const auto& t : Json::parse(video_downloader::get_generic_download_tasks()))
      if (t["id"] == id) return t;
    return nullptr;
  }
  std::size_t line_index(const std::string& line) const {
    auto lines = log_->lines();
    return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
  }

  static constexpr std::size_t kSize = 256 * 1024 * 1024;
  std::string piece_ = std::string(16 * 1024, 'v');
  std::atomic<bool> closing_{false};
  std::atomic<bool> hold_view_{false};
  FakeServer server_;
  fs::path downloads_;
};

TEST_F(ExitDuringDownloads, BothAreStoppedAndWaitedForBeforeTheFiveSteps) {
  auto& app = start_program();
  video_downloader::start_generic_download(app, "g", server_.base() + "/media/big.mp4", "generic", "best");
  bili_download::start_bili_download("b", "BV1xx411c7mD", 64);
  bool running = false;
  for (int waited = 0; waited < 120000 && !running; waited += 50) {
    std::this_thread::sleep_for(50ms);
    auto g = generic_task("g");
    auto b = bili_download::bili_downloader().tasks->find("b");
    running = g.is_object() && g["status"] == "Downloading" && g["progress"].get<double>() > 0 && b &&
              b->status.kind == bili_download::BiliDownloadStatus::Kind::Downloading && generic_partial_file() &&
              partial_file("慢视频_64.mp4");
  }
  ASSERT_TRUE(running) << generic_task("g").dump() << "\n" << ::testing::PrintToString(left_in_downloads());

  app.exit(0);
  ASSERT_EQ(app.wait_exit(30s), 0);
  // Waited for: once the exit is through, nothing of either is on disk.
  EXPECT_EQ(left_in_downloads(), std::vector<std::string>{});
  EXPECT_EQ(generic_task("g")["status"], "Cancelled");
  EXPECT_EQ(bili_download::bili_downloader().tasks->find("b")->status.kind,
            bili_download::BiliDownloadStatus::Kind::Cancelled);
  const auto begun = line_index("========== 程序退出，退出码: Some(0) ==========");
  const auto step1 = line_index("[退出] 步骤1: 停止监控线程...");
  for (const char* stopped : {"[下载取消] 任务 g", "[下载取消] 任务 b 已停止，未完成的文件已删除"}) {
    auto at = line_index(stopped);
    EXPECT_TRUE(begun < at && at < step1) << stopped << "\n" << ::testing::PrintToString(log_->lines());
  }
  EXPECT_FALSE(log_->contains("仍有"));
}

// The video's information is asked for without a way to cut the request short: the
// exit waits for that run only so long, says so, and goes on to its steps.
TEST_F(ExitDuringDownloads, ARunThatCannotBeCutHoldsTheExitOnlyForItsBound) {
  hold_view_ = true;
  auto& app = start_program();
  bili_download::start_bili_download("b", "BV1xx411c7mD", 64);
  for (int waited = 0; waited < 10000 && !log_->contains("[下载开始] 任务 b"); waited += 10)
    std::this_thread::sleep_for(10ms);
  app.exit(0);
  ASSERT_EQ(app.wait_exit(30s), 0);
  const auto said = line_index("[退出] 仍有B站下载任务未结束，不再等待");
  EXPECT_LT(said, line_index("[退出] 步骤1: 停止监控线程..."));
  EXPECT_EQ(lines_among({"========== 桌面恢复完成，程序退出 =========="}).size(), 1u);
}

}  // namespace
}  // namespace velmora::test

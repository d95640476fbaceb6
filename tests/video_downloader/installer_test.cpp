/*
 * Runs the tool's download, verification and replacement against a release host and three mirrors
 * that live in the test process. The fixture's handlers read its fields when a request arrives, so
 * a test arranges its case by assigning mirror, release_tool, sums or signed_text and then calls
 * download_ytdlp or check_ytdlp. Sources are tried in order, mirrors first and the release host
 * last; each failure is logged and the last one ends up in the answer. Progress events pile up in
 * one recording app for the length of a test, so what events() holds depends on the calls made
 * before it. Checksum-list parsing and the built-in key are tested without the fixture.
 */
#include "video_downloader/installer.h"

#include "platform/endpoints.h"
#include "platform/process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/fake_server.h"
#include "support/flood_answer.h"
#include "support/log_capture.h"
#include "support/temp_home.h"
#include "video_downloader/test_tools.h"
#include "video_downloader/tool_lookup.h"

using namespace velmora;
using namespace velmora::video_downloader;

namespace {

// Joined to the release host's base address here and in the address a mirror is expected to be
// asked for, so both must spell the path alike.
constexpr const char* kReleasePath = "/yt-dlp/yt-dlp/releases/latest/download/";

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

// The handler keeps its own copy of the bytes. Changing tool_bytes later does not change what is
// served, so a test that alters them has to assign a new handler.
Handler serve(std::string bytes) {
  return [bytes](const httplib::Request&, httplib::Response& res) {
    res.set_content(bytes, "application/octet-stream");
  };
}

// A chunked answer carries no Content-Length, which is the one difference from serve: the body is
// the same, written in one go and then closed with done().
Handler serve_chunked(std::string bytes) {
  return [bytes](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream",
                                     [bytes](size_t, httplib::DataSink& sink) {
                                       sink.write(bytes.data(), bytes.size());
                                       sink.done();
                                       return true;
                                     });
  };
}

Handler not_found() {
  return [](const httplib::Request&, httplib::Response& res) { res.status = 404; };
}

// A host that sends 2 GiB, with its Content-Length or without one; sent counts what it
// handed to the connection.
Handler flooding(std::shared_ptr<test::FloodCount> sent, bool announce_length) {
  return [sent, announce_length](const httplib::Request&, httplib::Response& res) {
    test::flood(res, sent, "", 2 * test::kGiB, announce_length);
  };
}

// A release host and three mirrors on 127.0.0.1, the tool they serve being a fake
// tool whose checksum list is signed with the test's own key.
class Installer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The padding is one shell comment, so the script behaves as before while the file grows just
    // past 3 * 1024 * 1024 bytes. That is shown as 3.0 MB and is large enough to arrive in several
    // chunks.
    tool_bytes = tool.script() + "# " + std::string(3 * 1024 * 1024, 'x') + "\n";
    tool.set("version.out", "2099.01.01\n");
    // The entry for yt-dlp.exe stands first on purpose: a lookup that took the first line, or
    // matched only the start of a name, would compare the download with the wrong digest.
    sums = "0000000000000000000000000000000000000000000000000000000000000000  yt-dlp.exe\n" +
           test::sha256_hex(tool_bytes) + "  yt-dlp\n";
    release_tool = serve(tool_bytes);
    // Mirrors refuse unless a test says otherwise, so by default an installation passes three
    // failures and succeeds from the release host as source 4.
    for (auto& m : mirror) m = not_found();
    // The lambda looks up release_tool on each request instead of copying it at registration,
    // which lets tests swap the handler while the server is running.
    release.server().Get(std::string(kReleasePath) + "yt-dlp",
                         [this](const httplib::Request& q, httplib::Response& s) {
                           ++release_requests;
                           release_tool(q, s);
                         });
    release.server().Get(std::string(kReleasePath) + "SHA2-256SUMS",
                         [this](const httplib::Request&, httplib::Response& s) { s.set_content(sums, "text/plain"); });
    release.server().Get(std::string(kReleasePath) + "SHA2-256SUMS.sig",
                         [this](const httplib::Request&, httplib::Response& s) {
                           // Signed afresh on each request. A test that replaces sums therefore
                           // still gets a valid signature, and only setting signed_text makes the
                           // signature cover something other than the list served.
                           s.set_content(test::TestSigner::instance().sign(signed_text.value_or(sums)),
                                         "application/octet-stream");
                         });
    // The digit in the path picks the handler, so /m2/ reaches mirror[1]; the mirror addresses
    // must stay within m1 to m3, the size of the array. The rest of the path is kept to show what
    // the mirror was asked to fetch.
    mirrors.server().Get(R"(/m(\d)/(.*))", [this](const httplib::Request& q, httplib::Response& s) {
      ++mirror_requests;
      mirror_paths.push_back(q.matches[2]);
      mirror[std::stoi(q.matches[1]) - 1](q, s);
    });
    release.start();
    mirrors.start();
    set_endpoints(release.base());
  }

  // An empty key_file selects the test signer's public key, the one that matches the signatures
  // the fixture serves. Tests that need another set of keys or hosts write the whole setting
  // through home.set_endpoints instead.
  void set_endpoints(const std::string& release_base, const std::string& key_file = "") {
    std::string m = mirrors.base();
    Json e = {{"ytdlp_release", release_base},
              {"ytdlp_mirrors", {m + "/m1/", m + "/m2/", m + "/m3/"}},
              {"ytdlp_signing_key",
               key_file.empty() ? test::TestSigner::instance().public_key_file().string() : key_file},
              {"gpgv", "/usr/bin/gpgv"}};
    home.set_endpoints(e.dump());
  }

  // Reporters made here all write to the same app, so two downloads in one test leave their events
  // in one sequence.
  ProgressReporter reporter() { return progress_reporter(app); }

  // Returns the progress events since the test began, oldest first, and also checks that each
  // payload has exactly the two members progress and message.
  std::vector<std::pair<double, std::string>> events() {
    std::vector<std::pair<double, std::string>> out;
    for (const auto& p : app.payloads("ytdlp-download-progress")) {
      EXPECT_EQ(p.size(), 2u);
      out.emplace_back(p["progress"].get<double>(), p["message"].get<std::string>());
    }
    return out;
  }

  // Every file of the data folder but endpoints.json and the downloads folder.
  std::vector<std::string> installed_files() {
    std::vector<std::string> out;
    auto dir = home.data() / "Velmora";
    // Before the data folder exists, or when a plain file stands in its place, the answer is an
    // empty list and not an exception from the iterator.
    if (!std::filesystem::is_directory(dir)) return out;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      auto name = entry.path().filename().string();
      if (name != "endpoints.json" && name != "downloads") out.push_back(name);
    }
    return out;
  }

  // Declared first because path and tool are built from its folder, and destroyed after them for
  // the same reason.
  test::TempHome home;
  // PATH names a folder the fixture does not create, so a yt-dlp present on the machine cannot be
  // found and stand in for the installed copy.
  test::PathGuard path{(home.home() / "no-tools-here").string()};
  test::FakeTool tool{home.home() / "tool-state"};
  test::RecordingApp app;
  std::string tool_bytes, sums;
  std::optional<std::string> signed_text;  // what the signature covers, when not sums
  Handler release_tool;
  Handler mirror[3];
  // Atomic because the handlers run on server threads. On the release host only requests for the
  // tool itself are counted, not those for the checksum list or its signature.
  std::atomic<int> release_requests{0}, mirror_requests{0};
  std::vector<std::string> mirror_paths;
  // After all their handlers read: they stop, and join those handlers, first.
  test::FakeServer release, mirrors;
};

}  // namespace

TEST_F(Installer, MirrorAnswering404IsSkippedAndTheNextOneInstallsTheVerifiedTool) {
  test::LogCapture log;
  // Puts something in the target's place, so the test also shows that an installation replaces an
  // existing file.
  test::write_file(installed_tool_path(), "old copy");
  mirror[1] = serve(tool_bytes);

  auto answer = download_ytdlp(reporter());
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, "2099.01.01");
  EXPECT_EQ(test::read_file(installed_tool_path()), tool_bytes);
  auto perms = std::filesystem::status(installed_tool_path()).permissions();
  EXPECT_NE(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
  auto files = installed_files();
  // A directory iterator gives no fixed order, so the names are sorted before they are compared.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"yt-dlp", "yt-dlp.install.json"}));  // no temporary file left
  // Each mirror is asked for the whole release address.
  ASSERT_EQ(mirror_paths.size(), 2u);
  EXPECT_EQ(mirror_paths[0], release.base() + kReleasePath + "yt-dlp");

  auto ev = events();
  // Progress drops from 10 back to 5 when a source fails: the rise is per source and not over the
  // whole run.
  std::vector<std::pair<double, std::string>> head = {
      {0, "准备下载..."}, {5, "尝试下载源 1..."}, {10, "连接服务器..."},
      {5, "下载源 1 失败，尝试下一个..."}, {5, "尝试下载源 2..."}, {10, "连接服务器..."},
      {15, "文件大小: 3.0 MB"}};
  // With 7 opening events and 2 closing ones, more than 10 in total means at least two chunk
  // events. It also keeps the indexing below within bounds.
  ASSERT_GT(ev.size(), head.size() + 3);
  EXPECT_EQ(std::vector(ev.begin(), ev.begin() + head.size()), head);
  // Per chunk: rising progress up to 95 with the sizes in MB.
  double last = 15;
  for (std::size_t i = head.size(); i < ev.size() - 2; ++i) {
    EXPECT_GT(ev[i].first, last);
    // A search limited to position 0 can match only at the start, so a result of 0 means the text
    // begins with these words. The same test is used wherever the rest of a message varies.
    EXPECT_EQ(ev[i].second.rfind("已下载: ", 0), 0u) << ev[i].second;
    last = ev[i].first;
  }
  // The last chunk has to bring progress to exactly 95, the value the saving step then reports
  // again; the remaining 5 belong to putting the file in place.
  EXPECT_DOUBLE_EQ(last, 95);
  EXPECT_EQ(ev[ev.size() - 3].second.rfind("已下载: 3.0 / 3.0 MB (", 0), 0u) << ev[ev.size() - 3].second;
  EXPECT_EQ(ev[ev.size() - 2], std::make_pair(95.0, std::string("保存文件...")));
  EXPECT_EQ(ev.back(), std::make_pair(100.0, std::string("下载完成")));

  EXPECT_TRUE(log.contains("[yt-dlp] 开始下载到: " + installed_tool_path().string()));
  EXPECT_TRUE(log.contains("[yt-dlp] 下载源 1 失败: 下载失败: HTTP 404 Not Found"));
  EXPECT_TRUE(log.contains("[yt-dlp] 下载成功！"));
}

TEST_F(Installer, AllSourcesUnreachable) {
  // Nothing is expected to listen on port 1 of the loopback address, so each connection fails at
  // once and no server of the fixture is involved.
  std::string m = "http://127.0.0.1:1/";
  home.set_endpoints(Json{{"ytdlp_release", "http://127.0.0.1:1"},
                          {"ytdlp_mirrors", {m, m, m}},
                          {"gpgv", "/usr/bin/gpgv"}}
                         .dump());
  auto answer = download_ytdlp(reporter());
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().rfind("所有下载源都失败: 下载请求失败: ", 0), 0u) << answer.error();

  std::vector<std::pair<double, std::string>> expected = {{0, "准备下载..."}};
  // Three mirrors and the release host make four sources with three events each, 13 events with
  // the opening one. The last source also says it will try the next, though none follows.
  for (int n = 1; n <= 4; ++n) {
    expected.push_back({5, "尝试下载源 " + std::to_string(n) + "..."});
    expected.push_back({10, "连接服务器..."});
    expected.push_back({5, "下载源 " + std::to_string(n) + " 失败，尝试下一个..."});
  }
  EXPECT_EQ(events(), expected);

  // Called only after the events were compared, since it runs the whole download again and adds
  // its own. Its error wraps the one download_ytdlp gives.
  auto checked = check_ytdlp(reporter());
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error().rfind("yt-dlp 未安装且自动下载失败: 所有下载源都失败: 下载请求失败: ", 0), 0u)
      << checked.error();
  EXPECT_TRUE(installed_files().empty());
}

TEST_F(Installer, AnswerWithoutContentLengthShowsZeroSizeAndNoChunkEvents) {
  mirror[0] = serve_chunked(tool_bytes);
  auto answer = download_ytdlp(reporter());
  ASSERT_TRUE(answer.ok()) << answer.error();
  // Without a length there is no total to measure against, so progress goes straight from 15 to
  // 95. The file is still verified and installed in full.
  std::vector<std::pair<double, std::string>> expected = {
      {0, "准备下载..."}, {5, "尝试下载源 1..."}, {10, "连接服务器..."}, {15, "文件大小: 0.0 MB"},
      {95, "保存文件..."}, {100, "下载完成"}};
  EXPECT_EQ(events(), expected);
  EXPECT_EQ(test::read_file(installed_tool_path()), tool_bytes);
}

TEST_F(Installer, TamperedFileFromAMirrorIsNeverInstalled) {
  test::LogCapture log;
  // The signed list still holds the digest of the unchanged bytes, so the one added line is enough
  // to make the SHA-256 differ.
  mirror[0] = serve(tool_bytes + "rm -rf ~\n");
  // Alone it fails every source and leaves nothing behind.
  release_tool = not_found();
  auto answer = download_ytdlp(reporter());
  ASSERT_FALSE(answer.ok());
  EXPECT_TRUE(log.contains("[yt-dlp] 下载源 1 失败: 校验失败: SHA-256 不符"));
  EXPECT_TRUE(installed_files().empty());
  EXPECT_EQ(check_ytdlp_exists().error(), "yt-dlp 未找到");

  // The genuine file from a later source is taken.
  release_tool = serve(tool_bytes);
  // mirror[0] still serves the altered file, so this run fails at source 1 again and goes on to
  // the release host. One bad source does not end the installation.
  auto again = download_ytdlp(reporter());
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(test::read_file(installed_tool_path()), tool_bytes);
}

TEST_F(Installer, TransferCutOffMidwayLeavesNoPartialFile) {
  test::LogCapture log;
  mirror[0] = [this](const httplib::Request&, httplib::Response& res) {
    // The full length is announced, but the second call of the provider returns false after 65536
    // bytes, which makes the server drop the connection. The client sees a body shorter than
    // promised.
    res.set_content_provider(tool_bytes.size(), "application/octet-stream",
                             [this](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset > 0) return false;  // the connection drops
                               sink.write(tool_bytes.data(), 65536);
                               return true;
                             });
  };
  release_tool = not_found();
  auto answer = download_ytdlp(reporter());
  ASSERT_FALSE(answer.ok());
  EXPECT_TRUE(log.contains("[yt-dlp] 下载源 1 失败: 下载数据错误: ")) << answer.error();
  EXPECT_TRUE(installed_files().empty());
}

// A host that sends more than the tool can be is stopped at the limit, whether it
// announces its length or not, and nothing of what it sent stays on disk.
TEST_F(Installer, AnAnswerLargerThanTheToolIsStoppedAtTheLimit) {
  test::LogCapture log;
  // The counters are shared with the handlers, which the fixture keeps until its servers stop,
  // after this test's locals have gone.
  auto unannounced = std::make_shared<test::FloodCount>();
  auto announced = std::make_shared<test::FloodCount>();
  auto released = std::make_shared<test::FloodCount>();
  mirror[0] = flooding(unannounced, false);
  mirror[1] = flooding(announced, true);
  release_tool = flooding(released, false);
  auto answer = download_ytdlp(reporter());
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "所有下载源都失败: 下载数据错误: 已超过大小上限 64.0 MB");
  // The two messages tell the two ways of stopping apart. Without a length the limit is noticed
  // while bytes are being counted; with one, the answer is refused from its head.
  EXPECT_TRUE(log.contains("[yt-dlp] 下载源 1 失败: 下载数据错误: 已超过大小上限 64.0 MB"));
  EXPECT_TRUE(log.contains("[yt-dlp] 下载源 2 失败: 下载失败: 文件大于大小上限 64.0 MB"));
  EXPECT_TRUE(installed_files().empty());
  // What the connection's buffers hold beyond the limit, and no more.
  EXPECT_GT(unannounced->sent.load(), kMaxToolBytes);
  EXPECT_LT(unannounced->sent.load(), test::flood_stops_within(kMaxToolBytes));
  // Measured from 0 and not from the limit, because an announced length that is too large should
  // stop the transfer before the body is read.
  EXPECT_LT(announced->sent.load(), test::flood_stops_within(0));
  EXPECT_LT(released->sent.load(), test::flood_stops_within(kMaxToolBytes));
  // A tool of exactly the limit still installs.
  tool_bytes += std::string(kMaxToolBytes - tool_bytes.size(), '#');
  // The digest has to be taken again after the padding. The tool ended in a newline, so the added
  // # characters form one more shell comment and the script still runs.
  sums = test::sha256_hex(tool_bytes) + "  yt-dlp\n";
  release_tool = serve(tool_bytes);
  auto exact = download_ytdlp(reporter());
  ASSERT_TRUE(exact.ok()) << exact.error();
  // The limit itself is allowed: kMaxToolBytes bytes install, and only more than that is refused.
  // The two flooding mirrors are still in place and fail first.
  EXPECT_EQ(std::filesystem::file_size(installed_tool_path()), kMaxToolBytes);
}

// The transfer has no limit on its whole time, only on a stall: a line of 15 bytes a
// second takes three times the stall limit and completes; an answer that stops coming,
// before its head or in its body, fails soon after the limit with nothing left behind.
TEST_F(Installer, ASlowTransferCompletesAndAStalledOneFails) {
  const TransferPace pace{.stall_seconds = 1, .connect_timeout_ms = 5000};
  const std::string trickled(45, 't');
  // The list is checked under the name yt-dlp whatever the last part of the address is, so the
  // trickled text passes as the tool although it is fetched from other paths.
  sums = test::sha256_hex(trickled) + "  yt-dlp\n";
  // The handlers keep their own copy of the answer: a stalled one ends only as the
  // server stops, after this test's locals have gone.
  mirror[0] = [trickled](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [trickled](size_t offset, httplib::DataSink& sink) {
      if (offset >= trickled.size()) {
        sink.done();
        return true;
      }
      // Three bytes every 200 ms make 45 bytes in 15 steps, about 3 seconds. Each gap is far below
      // the 1 second stall limit although the whole transfer is well above it.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      return sink.write(trickled.data() + offset, 3);
    });
  };
  mirror[1] = [this, trickled](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(trickled.size(), "application/octet-stream",
                             [this, trickled](size_t offset, size_t, httplib::DataSink& sink) {
                               // The first call sends 10 of the 45 announced bytes; the next one
                               // goes silent, so the stall falls in the body, after a good head.
                               if (offset > 0) {
                                 mirrors.hold(std::chrono::seconds(30));
                                 return false;
                               }
                               return sink.write(trickled.data(), 10);
                             });
  };
  mirror[2] = [this](const httplib::Request&, httplib::Response& res) {
    // The head never comes.
    mirrors.hold(std::chrono::seconds(30));
    res.status = 500;
  };
  auto target = installed_tool_path();
  // download_from_source is called directly here, without download_ytdlp and its step that creates
  // the folder, so the test creates it.
  std::filesystem::create_directories(target.parent_path());
  ReleaseReference reference(pace);

  auto began = std::chrono::steady_clock::now();
  auto slow = download_from_source(mirrors.base() + "/m1/trickle", target, reference, reporter(), pace);
  ASSERT_TRUE(slow.ok()) << slow.error();
  // The bound is below the expected 3 seconds to leave room for timing, yet twice the stall limit,
  // so a limit on the whole transfer would be noticed.
  EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
  EXPECT_EQ(test::read_file(target), trickled);
  // The finished file must go, or the empty-folder checks below would find it. Those checks also
  // show that download_from_source by itself writes no install record.
  std::filesystem::remove(target);

  struct Case {
    const char* path;
    const char* error;
  } stalls[] = {{"/m2/stalled-body", "下载数据错误: "}, {"/m3/stalled-head", "下载请求失败: "}};
  for (const auto& c : stalls) {
    SCOPED_TRACE(c.path);
    began = std::chrono::steady_clock::now();
    auto stalled = download_from_source(mirrors.base() + c.path, target, reference, reporter(), pace);
    auto took = std::chrono::steady_clock::now() - began;
    ASSERT_FALSE(stalled.ok());
    EXPECT_EQ(stalled.error().rfind(c.error, 0), 0u) << stalled.error();
    EXPECT_EQ(stalled.error().substr(std::string(c.error).size()), "nothing received for 1 s");
    // Far shorter than the 30 seconds the handlers hold on, so the failure must come from the
    // client's stall limit and not from the server giving up.
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_TRUE(installed_files().empty());
  }
}

TEST_F(Installer, ChecksumListNotSignedByTheTrustedKeyFailsEverySource) {
  // The tool served is the genuine one and matches its digest, so it is the signature of the list
  // that has to stop the installation.
  mirror[0] = serve(tool_bytes);
  struct Case {
    const char* what;
    std::function<void()> arrange;
  } cases[] = {
      // No key setting: the maker's key built into the program, which did not sign.
      {"built-in key",
       [this] {
         home.set_endpoints(Json{{"ytdlp_release", release.base()},
                                 {"ytdlp_mirrors", {mirrors.base() + "/m1/"}},
                                 {"gpgv", "/usr/bin/gpgv"}}
                                .dump());
       }},
      // The list served differs from the one that was signed.
      {"altered list", [this] { signed_text = sums + "# added later\n"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    test::LogCapture log;
    auto answer = download_ytdlp(reporter());
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "所有下载源都失败: 校验失败: SHA2-256SUMS 签名无效");
    EXPECT_TRUE(log.contains("[yt-dlp] 下载源 1 失败: 校验失败: SHA2-256SUMS 签名无效"));
    EXPECT_TRUE(installed_files().empty());
  }
}

TEST_F(Installer, WorkingToolIsOnlyProbed) {
  tool.install_at(installed_tool_path());
  auto answer = check_ytdlp(reporter());
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, "2099.01.01");
  std::vector<std::pair<double, std::string>> expected = {{0, "检查 yt-dlp..."}, {100, "yt-dlp 已就绪"}};
  EXPECT_EQ(events(), expected);
  // Both counters at zero show that a tool that answers the probe is used without contacting any
  // source.
  EXPECT_EQ(release_requests + mirror_requests, 0);
  EXPECT_EQ(check_ytdlp_exists().value(), "2099.01.01");
}

TEST_F(Installer, ProbeFailures) {
  // No tool anywhere: the bare name cannot be started.
  EXPECT_EQ(check_ytdlp_exists().error(), "yt-dlp 未找到");
  EXPECT_TRUE(app.events().empty());

  // A tool that runs but fails: the probe says missing, check installs, and the
  // installed copy (the same failing tool) is reported.
  tool.set("version.code", "1");
  tool.install_at(installed_tool_path());
  EXPECT_EQ(check_ytdlp_exists().error(), "yt-dlp 未找到");
  mirror[0] = serve(tool_bytes);
  test::LogCapture log;
  auto answer = check_ytdlp(reporter());
  EXPECT_EQ(answer.error(), "下载的 yt-dlp 无法运行");
  EXPECT_TRUE(log.contains("[yt-dlp] 未找到或无法运行，尝试自动下载..."));
  auto ev = events();
  ASSERT_GE(ev.size(), 3u);
  // The first two events come from check_ytdlp and the third from the download it starts, so all
  // three stand at 0.
  EXPECT_EQ(ev[0], std::make_pair(0.0, std::string("检查 yt-dlp...")));
  EXPECT_EQ(ev[1], std::make_pair(0.0, std::string("未找到 yt-dlp，开始自动下载...")));
  EXPECT_EQ(ev[2], std::make_pair(0.0, std::string("准备下载...")));
}

TEST_F(Installer, FolderThatCannotBeCreatedStopsBeforeAnyRequest) {
  std::filesystem::remove_all(home.data() / "Velmora");
  // A plain file where the folder should be makes creating the directory fail, whatever rights the
  // test runs with.
  test::write_file(home.data() / "Velmora", "a file");
  // The endpoints file was in the folder just removed, so the settings are read again.
  endpoints::reload();
  auto answer = download_ytdlp(reporter());
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().rfind("创建目录失败: ", 0), 0u) << answer.error();
  std::vector<std::pair<double, std::string>> expected = {{0, "准备下载..."}};
  EXPECT_EQ(events(), expected);
  EXPECT_EQ(release_requests + mirror_requests, 0);
}

TEST_F(Installer, InstallationsRunOneAtATime) {
  std::atomic<int> in_flight{0}, most{0};
  // Counts the requests being served at the same moment and keeps the highest count. The 150 ms
  // pause stretches each one, so that two overlapping installations would be seen together. The
  // locals taken by reference outlive the requests because both threads are joined below.
  release_tool = [&](const httplib::Request& q, httplib::Response& s) {
    int now = ++in_flight;
    most = std::max(most.load(), now);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    serve(tool_bytes)(q, s);
    --in_flight;
  };
  // A Result needs a value or an error from the start, so these are placeholders; each thread then
  // writes only its own.
  Result<std::string> first = err(""), second = err("");
  std::thread a([&] { first = download_ytdlp(reporter()); });
  std::thread b([&] { second = download_ytdlp(reporter()); });
  a.join();
  b.join();
  EXPECT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(most.load(), 1);
  // The second caller waits and then downloads again; it does not take over the result of the
  // first.
  EXPECT_EQ(release_requests.load(), 2);
}

TEST(ChecksumList, FindsExactlyTheNamedAsset) {
  std::string a(64, 'a'), b(64, 'B'), c(64, 'c');
  // Covers the forms a line may take: CRLF endings, the asterisk that marks binary mode, and
  // upper-case digits, which come back in lower case. The name must match whole, since
  // yt-dlp_linux precedes yt-dlp and yt-dlp.exe follows it.
  std::string sums = a + "  yt-dlp_linux\r\n" + b + " *yt-dlp\r\n" + c + "  yt-dlp.exe\n";
  EXPECT_EQ(listed_digest(sums, "yt-dlp"), std::string(64, 'b'));
  EXPECT_EQ(listed_digest(sums, "yt-dlp.exe"), c);
  EXPECT_EQ(listed_digest(sums, "yt-dlp_macos"), std::nullopt);
  EXPECT_EQ(listed_digest("abc  yt-dlp\n", "yt-dlp"), std::nullopt);  // not a SHA-256
}

TEST(SigningKey, TheBuiltInKeyIsTheMakersPublicKey) {
  test::TempHome home;  // no setting: the key compiled into the program
  auto key = signing_key();
  ASSERT_TRUE(key.ok()) << key.error();
  auto packets = dearmor(*key);
  ASSERT_TRUE(packets.ok()) << packets.error();
  auto dir = test::make_temp_dir("velmora-key");
  test::write_file(dir / "key.gpg", *packets);
  // The temporary home folder keeps gpg away from the user's own keyring. In its colon output the
  // fingerprint is the tenth field of the fpr record, hence the row of colons in the text searched
  // for.
  auto shown = process::run({"/usr/bin/gpg", {"--homedir", dir.string(), "--batch", "--with-colons",
                                              "--show-keys", (dir / "key.gpg").string()}});
  // Removed before the assertions, so a failing one does not leave the folder behind.
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(shown.ok()) << shown.error();
  EXPECT_NE(shown->out.find("fpr:::::::::AC0CBBE6848D6A873464AF4E57CF65933B5A7581:"), std::string::npos)
      << shown->out << shown->err;
  EXPECT_FALSE(dearmor("not a key").ok());
}

// After a good signed installation the copy is changed in each way the user's
// folder allows: it runs no more, for any command, and the page's probe says why;
// check_ytdlp installs it again, and the new copy runs.
TEST_F(Installer, TheInstalledToolRunsOnlyAsItWasInstalled) {
  namespace fs = std::filesystem;
  const auto place = installed_tool_path();
  const auto ran = home.home() / "ran";
  // Leaves a file behind when it runs. The fake tool's call log would not show this script, so the
  // ran file is what proves that it was not started.
  const std::string impostor = "#!/bin/sh\necho ran >> '" + ran.string() + "'\necho RAN-UNCHECKED \"$@\"\n";
  // arrange answers false where this machine cannot make the case (giving a file
  // away takes the superuser).
  struct Case {
    std::string what;
    std::function<bool()> arrange;
    std::string reason;
  } cases[] = {
      {"made writable by everyone",
       [&] {
         // Only the mode changes. The contents still match the recorded digest, so the refusal has
         // to come from the permissions.
         fs::permissions(place, fs::perms::all);
         return true;
       },
       "文件可被其他用户修改"},
      {"writable by its group",
       [&] {
         fs::permissions(place, fs::perms::group_write, fs::perm_options::add);
         return true;
       },
       "文件可被其他用户修改"},
      {"replaced by a script",
       [&] {
         test::write_file(place, impostor);
         // Gives the script the rights of its owner alone, so that the permission check passes and
         // the digest is what differs.
         fs::permissions(place, fs::perms::owner_all);
         return true;
       },
       "文件已被改动，与安装时校验的不一致"},
      {"a link to a copy of itself",
       [&] {
         // The bytes reached through the link are the verified ones, so the link itself must be
         // the reason for refusal: its target lies elsewhere and can be exchanged.
         fs::rename(place, home.home() / "copy");
         fs::create_symlink(home.home() / "copy", place);
         return true;
       },
       "文件是符号链接"},
      {"another user's", [&] { return chown(place.c_str(), getuid() + 1, getgid()) == 0; }, "文件属于其他用户"},
      {"a pipe in its place",
       [&] {
         // Opening a pipe for reading waits until someone writes to it, so the kind of file has to
         // be settled without such an open, or the probe would hang here.
         fs::remove(place);
         return mkfifo(place.c_str(), 0700) == 0;
       },
       "文件不是普通文件"},
      {"installed by an earlier build, without a record",
       [&] { return fs::remove(install_record_path()); },
       "没有安装时的校验记录（由旧版本安装）"},
      {"its record writable by everyone",
       [&] {
         // Whoever can write the record can make it match any file, so it is held to the same rule
         // as the tool.
         fs::permissions(install_record_path(), fs::perms::all);
         return true;
       },
       "校验记录可被其他用户修改"},
  };
  test::DownloaderPage page;
  ASSERT_TRUE(download_ytdlp(reporter()).ok());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A case that cannot be made has changed nothing, so the next one still starts from a good
    // copy. The other cases rely on the reinstallation at the end of the loop to restore it.
    if (!c.arrange()) {
      std::printf("not arranged here: %s\n", c.what.c_str());
      continue;
    }
    // Taken anew for each case, because the reinstallation at the end of the loop runs the tool
    // and adds calls of its own.
    const auto calls = tool.calls().size();
    const std::string refusal = "已安装的 yt-dlp 未通过检查（" + c.reason + "），为安全起见不会运行它";
    test::LogCapture log;
    EXPECT_EQ(check_ytdlp_exists().error(), refusal);
    // A second command besides the probe, to show that the refusal holds for ordinary use too and
    // reaches the page with its reason.
    auto parsed = page.call("parse_generic_video", {{"url", "https://video.example/v/1"}});
    EXPECT_FALSE(parsed.ok);
    EXPECT_EQ(parsed.text, "运行 yt-dlp 失败: " + refusal);
    EXPECT_TRUE(log.contains("[yt-dlp] 已安装的 yt-dlp 未通过检查，不予运行: " + c.reason));
    EXPECT_EQ(tool.calls().size(), calls);
    EXPECT_FALSE(fs::exists(ran));

    auto again = check_ytdlp(reporter());
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(*again, "2099.01.01");
    EXPECT_TRUE(log.contains("[yt-dlp] 未找到或无法运行，尝试自动下载..."));
    EXPECT_EQ(events().back(), std::make_pair(100.0, std::string("下载完成")));
    EXPECT_EQ(test::read_file(place), tool_bytes);
    EXPECT_EQ(check_ytdlp_exists().value(), "2099.01.01");
  }
}

// The version the verified download says is held against the one recorded when
// the installed copy was installed: an older signed release is not installed over
// a newer one, the same release or a later one is.
TEST_F(Installer, AnOlderReleaseIsNotInstalledOverTheInstalledOne) {
  ASSERT_TRUE(download_ytdlp(reporter()).ok());
  EXPECT_EQ(read_install_record()->version, "2099.01.01");
  struct Case {
    std::string version;  // what the release served says; empty: it says nothing
    std::string refused;  // the source's failure, or empty when it installs
  } cases[] = {
      {"2098.12.31", "校验失败: 版本 2098.12.31 早于已安装的 2099.01.01"},
      {"2099.01.01", ""},
      {"2099.01.01.1", ""},
      {"2099.01.01", "校验失败: 版本 2099.01.01 早于已安装的 2099.01.01.1"},
      {"", "校验失败: 无法确定下载的 yt-dlp 的版本（已安装 2099.01.01.1）"},
      {"2100.1.2", ""},
  };
  // The cases depend on their order, since a version that installs is the one the next is held
  // against. After 2099.01.01.1 is installed, plain 2099.01.01 counts as older: the first three
  // numbers are equal and the longer version is the later one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    const std::string installed = test::read_file(installed_tool_path());
    // Prints its version whatever the arguments are, or exits with 1 and prints nothing when the
    // case has no version.
    const std::string release = "#!/bin/sh\n" + (c.version.empty() ? "exit 1" : "echo " + c.version) + "\n";
    // Digest and signature are valid for each release served, older ones included, so the version
    // alone can be the reason for a refusal.
    sums = test::sha256_hex(release) + "  yt-dlp\n";
    release_tool = serve(release);
    test::LogCapture log;
    auto answer = download_ytdlp(reporter());
    if (c.refused.empty()) {
      ASSERT_TRUE(answer.ok()) << answer.error();
      EXPECT_EQ(*answer, c.version);
      EXPECT_EQ(read_install_record()->version, c.version);
      EXPECT_EQ(test::read_file(installed_tool_path()), release);
      continue;
    }
    EXPECT_EQ(answer.error(), "所有下载源都失败: " + c.refused);
    // The mirrors answer 404 here, so the release host is the fourth source.
    EXPECT_TRUE(log.contains("[yt-dlp] 下载源 4 失败: " + c.refused));
    EXPECT_EQ(test::read_file(installed_tool_path()), installed);
    // A refused release must leave the record untouched as well as the tool; if only one of the
    // two had changed, this check would fail.
    EXPECT_TRUE(check_ytdlp_exists().ok());
  }
}

TEST_F(Installer, TheRecordBesideTheToolIsItsChecksumAndVersionForItsUserAlone) {
  ASSERT_TRUE(download_ytdlp(reporter()).ok());
  // Compared byte for byte, so the order of the members, the absence of spaces and the final
  // newline are all part of what is checked.
  EXPECT_EQ(test::read_file(install_record_path()),
            "{\"sha256\":\"" + test::sha256_hex(tool_bytes) + "\",\"version\":\"2099.01.01\"}\n");
  EXPECT_EQ(std::filesystem::status(install_record_path()).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // A record that is not one: the copy does not run.
  for (const std::string& broken : {std::string("{}"), std::string("{\"sha256\":\"") + std::string(64, 'A') +
                                                         "\",\"version\":\"\"}",
                                    std::string(5000, ' ')}) {
    // The trace is cut to 40 characters because the last record is 5000 blanks. The second one has
    // a digest of the right length but in upper-case letters, and is refused as invalid, not as a
    // mismatch with the tool.
    SCOPED_TRACE(broken.substr(0, 40));
    test::write_file(install_record_path(), broken);
    EXPECT_EQ(check_ytdlp_exists().error(), "已安装的 yt-dlp 未通过检查（校验记录无效），为安全起见不会运行它");
  }
}

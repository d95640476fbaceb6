// The site over real TLS with a certificate that only the CA bundle setting
// trusts: every request of the downloads (information, play address, size probe,
// stream, search, image) verifies the site against that bundle.
#include <gtest/gtest.h>

#include "bili_download/download_task.h"
#include "bili_download/fake_site.h"
#include "bili_download/image_proxy.h"
#include "bili_download/search.h"
#include "bili_download/task_table.h"
#include "bili_download/video_info.h"
#include "platform/async_runtime.h"

namespace velmora::bili_download {
namespace {

// The site answers every address the tests use, but the settings are not pointed at it yet: a test
// has to call trust before its first request.
class TlsSiteTest : public ::testing::Test {
 protected:
  TlsSiteTest() : tls(test::make_tls_identity(test::shared_home().home() / "tls")), site(tls) {}
  void SetUp() override {
    test::logout();
    site.set_json("/x/web-interface/view", R"({"code":0,"data":{"title":"t","cid":1,"aid":2}})");
    // The video address lies on the same TLS site, so the size probe and the stream meet the same
    // certificate as the page requests.
    site.set_json("/x/player/playurl",
                  R"({"code":0,"data":{"quality":16,"durl":[{"url":")" + site.base() + R"(/v.mp4"}]}})");
    site.set_json("/x/web-interface/search/all/v2",
                  R"({"code":0,"data":{"result":[{"result_type":"video","data":[{"bvid":"BV1"}]}]}})");
    test::Answer bytes;
    bytes.content_type = "application/octet-stream";
    bytes.body = std::string("\xff\x00\x10", 3);
    site.set("/i.jpg", bytes);
    site.set("/v.mp4", bytes);
  }
  void TearDown() override {
    // The downloader is shared by the whole process, so runs must end first and their tasks then
    // be removed, or they would show up in the next test.
    runtime::wait_idle();
    for (const auto& t : bili_downloader().tasks->snapshot()) bili_downloader().tasks->remove(t.id);
  }
  void trust(bool bundle) const {
    site.use_in(test::shared_home(), {{"ca_bundle", bundle ? tls.cert : std::string()}});
  }

  // Declared before site because members are built in this order and the site needs the finished
  // identity.
  test::TlsIdentity tls;
  test::FakeSite site;
};

TEST_F(TlsSiteTest, EveryRequestTrustsTheBundleOfTheSettings) {
  trust(true);
  auto info = parse_bili_video("BV1xx411c7mD", std::nullopt);
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(info->title, "t");
  auto hits = search_bili_videos("猫", 1);
  ASSERT_TRUE(hits.ok()) << hits.error();
  EXPECT_EQ(hits->size(), 1u);
  auto image = proxy_image(site.base() + "/i.jpg", std::nullopt);
  ASSERT_TRUE(image.ok()) << image.error();
  EXPECT_EQ(*image, std::string("\xff\x00\x10", 3));

  start_bili_download("tls-1", "BV1xx411c7mD", 16);
  runtime::wait_idle();
  auto task = bili_downloader().tasks->find("tls-1");
  ASSERT_TRUE(task);
  EXPECT_EQ(task->status.kind, BiliDownloadStatus::Kind::Completed) << task->error.value_or("");
  // The size probe went over the same verified connection.
  EXPECT_EQ(site.requests_to("/v.mp4").size(), 2u);
}

// Each call reports the refusal as its own kind of failed request, not as a bad answer.
TEST_F(TlsSiteTest, WithoutTheBundleTheCertificateIsRefused) {
  trust(false);
  auto info = parse_bili_video("BV1xx411c7mD", std::nullopt);
  ASSERT_FALSE(info.ok());
  EXPECT_EQ(info.error().rfind("请求失败: ", 0), 0u) << info.error();
  auto hits = search_bili_videos("猫", 1);
  ASSERT_FALSE(hits.ok());
  EXPECT_EQ(hits.error().rfind("搜索请求失败: ", 0), 0u) << hits.error();
  auto image = proxy_image(site.base() + "/i.jpg", std::nullopt);
  ASSERT_FALSE(image.ok());
  EXPECT_EQ(image.error().rfind("获取图片失败: ", 0), 0u) << image.error();
  // The handshake fails before any HTTP request is sent, so the server has recorded nothing. An
  // entry here would mean that data went out over an unverified connection.
  EXPECT_TRUE(site.requests().empty());
}

}  // namespace
}  // namespace velmora::bili_download

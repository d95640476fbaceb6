// How much of the site's answers is read into memory: its JSON answers a few MiB,
// whatever the caller forgot to say; a request's own limit or a reader of its own
// (a download) stands. A far larger answer stops the transfer as the limit passes.
#include <gtest/gtest.h>

#include "bili_web/site_http.h"
#include "bili_web/site_request.h"
#include "support/fake_server.h"
#include "support/flood_answer.h"
#include "support/temp_home.h"

namespace velmora::bili_web {
namespace {

class AnswerLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    site.server().Get("/flood", [this](const httplib::Request& req, httplib::Response& res) {
      test::flood(res, sent, R"({"code":0,"data":{"url":")", 2 * test::kGiB, req.has_param("length"));
    });
    site.server().Get("/limit", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(kJsonBodyLimit, ' '), "application/json");
    });
    site.start();
    home.set_endpoints(R"({"login_protocols":"http,https","bili_domains":["127.0.0.1"]})");
  }
  std::shared_ptr<test::FloodCount> sent = std::make_shared<test::FloodCount>();
  test::TempHome home;
  test::FakeServer site;
};

TEST_F(AnswerLimits, TheSitesJsonAnswersAreHeldToAFewMiB) {
  const std::string refused = "body larger than 4194304 bytes";
  const std::uint64_t stops_within = test::flood_stops_within(kJsonBodyLimit);
  for (const char* query : {"", "?length=1"}) {
    SCOPED_TRACE(query);
    sent->sent = 0;
    SiteRequest search;  // as the search, view and play-address requests are made
    search.request.url = site.base() + "/flood" + query;
    search.request.on_response = [](long, const http::Headers&) { return true; };
    auto r = site_send(std::move(search));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), refused);
    EXPECT_LT(sent->sent.load(), stops_within);

    sent->sent = 0;
    auto login = http::send(site_request("GET", site.base() + "/flood" + query));
    ASSERT_FALSE(login.ok());
    EXPECT_EQ(login.error(), refused);
    EXPECT_LT(sent->sent.load(), stops_within);
  }
  SiteRequest exact;
  exact.request.url = site.base() + "/limit";
  auto at_limit = site_send(std::move(exact));
  ASSERT_TRUE(at_limit.ok()) << at_limit.error();
  EXPECT_EQ(at_limit->body.size(), kJsonBodyLimit);
  auto login_at_limit = http::send(site_request("GET", site.base() + "/limit"));
  ASSERT_TRUE(login_at_limit.ok()) << login_at_limit.error();
}

TEST_F(AnswerLimits, ARequestsOwnLimitOrReaderStands) {
  SiteRequest image;
  image.request.url = site.base() + "/flood";
  image.request.max_body_bytes = 8 * 1024 * 1024;
  auto larger = site_send(std::move(image));
  ASSERT_FALSE(larger.ok());
  EXPECT_EQ(larger.error(), "body larger than 8388608 bytes");

  std::uint64_t streamed = 0;
  SiteRequest download;
  download.request.url = site.base() + "/flood?length=1";
  download.request.on_body = [&](std::string_view chunk) {
    streamed += chunk.size();
    return streamed < 16 * 1024 * 1024;
  };
  EXPECT_EQ(site_send(std::move(download)).error(), "aborted");
  EXPECT_GE(streamed, 16u * 1024 * 1024) << "a download goes on past the JSON limit";
}

}  // namespace
}  // namespace velmora::bili_web

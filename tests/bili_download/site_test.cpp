// Video information, search and the image proxy against the site on 127.0.0.1.
#include <gtest/gtest.h>

#include "bili_download/fake_site.h"
#include "bili_download/image_proxy.h"
#include "bili_download/search.h"
#include "bili_download/video_info.h"
#include "bili_web/site_request.h"
#include "platform/json_text.h"
#include "support/log_capture.h"

namespace velmora::bili_download {

using namespace bili_web;

namespace {

using test::Answer;

// Each test gets its own site, with the settings in the shared home pointed at it, and starts
// logged out. Logging out again afterwards keeps one test's login from reaching the next.
class SiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site.use_in(test::shared_home());
    test::logout();
  }
  void TearDown() override { test::logout(); }
  test::FakeSite site;
};

// ---- video information ----

std::string view_with(const std::string& data) {
  return R"({"code":0,"message":"0","data":)" + data + "}";
}

// Puts the qualities on one line, as in "64 720P 高清; 80 1080P 高清 L; ", where L marks one that
// needs a login. The separator also follows the last entry, so expected texts end with it.
std::string labels(const BiliVideoInfo& info) {
  std::string out;
  for (const auto& q : info.qualities)
    out += std::to_string(q.value) + " " + q.label + (q.need_login ? " L" : "") + "; ";
  return out;
}

// The answer names another id, "BVother", but the result keeps the id that was asked for. 3725
// seconds is 62 minutes and 5 seconds, and minutes do not roll over into hours. Without
// accept_quality and without a cookie only 360P is offered.
TEST_F(SiteTest, VideoInformationLoggedOutSendsNoCookieAndOffersOneQuality) {
  site.set_json("/x/web-interface/view",
                view_with(R"({"title":"风景","pic":"//i0.hdslb.com/a.jpg","owner":{"name":"UP"},
                              "duration":3725,"bvid":"BVother"})"));
  auto info = parse_bili_video("BV1xx411c7mD", std::nullopt);
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(json::write_json(to_json(*info)),
            R"({"author":"UP","bvid":"BV1xx411c7mD","cover":"//i0.hdslb.com/a.jpg",)"
            R"("duration":"62:05","qualities":[{"label":"360P 流畅","need_login":false,)"
            R"("value":16}],"title":"风景"})");
  auto seen = site.requests_to("/x/web-interface/view");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].params["bvid"], "BV1xx411c7mD");
  EXPECT_FALSE(seen[0].cookie);
  EXPECT_EQ(seen[0].user_agent, BROWSER_USER_AGENT);
  EXPECT_EQ(seen[0].referer, site.base());
}

// The answer's order is kept and unknown numbers get a generic label. The login mark follows the
// number: 74 has none, 80 and the unknown 200 have it. Strings, fractions and objects are not
// taken as qualities; when nothing usable is left, the fallback applies, one entry without a
// cookie and seven with one.
TEST_F(SiteTest, VideoInformationQualitiesFromTheAnswerOrTheFallback) {
  struct Case {
    std::string accept;
    bool cookie;
    std::string expected;
  } cases[] = {
      {"[120,80,64,32,16]", false,
       "120 4K 超清 L; 80 1080P 高清 L; 64 720P 高清; 32 480P 清晰; 16 360P 流畅; "},
      {"[74,15,200,-3,127,112]", false,
       "74 720P60 高帧率; 15 未知清晰度; 200 未知清晰度 L; -3 未知清晰度; 127 8K 超高清 L; "
       "112 1080P+ 高码率 L; "},
      {R"(["80",80.0,{}])", false, "16 360P 流畅; "},
      {"[]", true,
       "16 360P 流畅; 32 480P 清晰; 64 720P 高清; 80 1080P 高清 L; 112 1080P+ 高码率 L; "
       "116 1080P60 高帧率 L; 120 4K 超清 L; "},
      {"null", true,
       "16 360P 流畅; 32 480P 清晰; 64 720P 高清; 80 1080P 高清 L; 112 1080P+ 高码率 L; "
       "116 1080P60 高帧率 L; 120 4K 超清 L; "},
  };
  for (const auto& c : cases) {
    site.set_json("/x/web-interface/view", view_with(R"({"accept_quality":)" + c.accept + "}"));
    // The cookie widens the fallback list but does not clear the login marks in it: 80 and above
    // still carry L.
    auto cookie = c.cookie ? std::optional<std::string>("SESSDATA=1") : std::nullopt;
    auto info = parse_bili_video("BV1xx411c7mD", cookie);
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(labels(*info), c.expected) << c.accept;
  }
}

// An answer without data is still a success, filled with placeholder texts. Durations pad minutes
// and seconds to two digits, and the minutes may grow past that: 6000 seconds gives "100:00".
TEST_F(SiteTest, VideoInformationDefaultsAndDurations) {
  site.set_json("/x/web-interface/view", R"({"code":0})");
  auto info = parse_bili_video("BV1xx411c7mD", std::nullopt);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->title, "未知标题");
  EXPECT_EQ(info->cover, "");
  EXPECT_EQ(info->author, "未知UP主");
  EXPECT_EQ(info->duration, "00:00");
  for (auto [seconds, text] : std::vector<std::pair<std::int64_t, std::string>>{
           {0, "00:00"}, {59, "00:59"}, {60, "01:00"}, {3725, "62:05"}, {6000, "100:00"}})
    EXPECT_EQ(duration_text(seconds), text);
}

// Only the integer 0 is success: the string "0" and the fraction 0.0 both count as API errors. A
// message that is not text is replaced by 未知错误, and a body that is not JSON is a parse failure.
TEST_F(SiteTest, VideoInformationErrors) {
  struct Case {
    int status;
    std::string body;
    std::string error_prefix;
  } cases[] = {
      {200, R"({"code":-404,"message":"啥都木有"})", "API错误: 啥都木有"},
      {200, R"({"code":-400,"message":7})", "API错误: 未知错误"},
      {200, R"({"code":"0","message":"m"})", "API错误: m"},
      {200, R"({"code":0.0,"message":"m"})", "API错误: m"},
      {412, "<html>blocked</html>", "解析失败: "},
  };
  for (const auto& c : cases) {
    site.set_json("/x/web-interface/view", c.body, c.status);
    auto info = parse_bili_video("BV1xx411c7mD", std::nullopt);
    ASSERT_FALSE(info) << c.body;
    // Finding the prefix at position 0 means the error starts with it; what follows is left open,
    // as a parser's wording may vary.
    EXPECT_EQ(info.error().rfind(c.error_prefix, 0), 0u) << info.error();
  }
  // The HTTP status does not decide: a 412 with a good body is still read as video information.
  site.set_json("/x/web-interface/view", view_with(R"({"title":"ok"})"), 412);
  EXPECT_TRUE(parse_bili_video("BV1xx411c7mD", std::nullopt));

  // With the API address moved to a port where no site answers, the request itself fails, and that
  // has a prefix of its own, apart from API and parse errors.
  site.use_in(test::shared_home(), {{"bili_api", "http://127.0.0.1:1"}});
  auto down = parse_bili_video("BV1xx411c7mD", std::nullopt);
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error().rfind("请求失败: ", 0), 0u) << down.error();
}

// The id must be encoded as one query value. Left raw, "&" would start a second key cid and "#"
// would cut off the rest, so the server has to see one parameter holding the full text.
TEST_F(SiteTest, AnIdThatIsNoBvIdCannotAddQueryKeys) {
  site.set_json("/x/web-interface/view", view_with("{}"));
  ASSERT_TRUE(parse_bili_video("BV1&cid=9#frag", std::nullopt));
  auto seen = site.requests_to("/x/web-interface/view");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].params.size(), 1u);
  EXPECT_EQ(seen[0].params["bvid"], "BV1&cid=9#frag");
}

// The same cookie is offered three times. The first request goes to the site's own domain, the
// second to the server under the name localhost, which is not a site domain here, and the third
// finds http no longer among the schemes that may carry it.
TEST_F(SiteTest, CookieGoesOnlyToTheSiteDomainsOverAllowedSchemes) {
  site.set_json("/x/web-interface/view", view_with("{}"));
  std::optional<std::string> cookie = "SESSDATA=secret";
  ASSERT_TRUE(parse_bili_video("BV1xx411c7mD", cookie));
  site.use_in(test::shared_home(), {{"bili_api", site.other_base()}});
  ASSERT_TRUE(parse_bili_video("BV1xx411c7mD", cookie));
  site.use_in(test::shared_home(), {{"bili_cookie_schemes", {"https"}}});
  ASSERT_TRUE(parse_bili_video("BV1xx411c7mD", cookie));
  auto seen = site.requests_to("/x/web-interface/view");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].cookie, "SESSDATA=secret");
  EXPECT_EQ(seen[1].host.rfind("localhost", 0), 0u);
  EXPECT_FALSE(seen[1].cookie);
  EXPECT_FALSE(seen[2].cookie);
}

TEST_F(SiteTest, CookieIsDroppedWhenARedirectLeavesTheSite) {
  Answer away;
  away.status = 302;
  away.headers = {{"Location", site.other_base() + "/landing"}};
  site.set("/x/web-interface/view", away);
  site.set_json("/landing", view_with("{}"));
  ASSERT_TRUE(parse_bili_video("BV1xx411c7mD", std::string("SESSDATA=secret")));
  EXPECT_EQ(site.requests_to("/x/web-interface/view")[0].cookie, "SESSDATA=secret");
  ASSERT_EQ(site.requests_to("/landing").size(), 1u);
  EXPECT_FALSE(site.requests_to("/landing")[0].cookie);
}

// ---- search ----

std::string search_answer(const std::string& groups) {
  return R"({"code":0,"message":"0","data":{"result":)" + groups + "}}";
}

TEST_F(SiteTest, SearchAddressHeadersAndNoCookie) {
  site.set_json("/x/web-interface/search/all/v2", search_answer("[]"));
  // Logged in on purpose: without a stored login, a missing cookie would not prove that the search
  // leaves it out.
  test::login_with_cookie("SESSDATA=secret");
  struct Case {
    std::string keyword;
    int page;
    std::string query;
  } cases[] = {
      {"a+b&c=d", 1, "keyword=a%2Bb%26c%3Dd&page=1&pagesize=20"},
      {"4K 60fps", 2, "keyword=4K%2060fps&page=2&pagesize=20"},
      {"Az09-._~", 1, "keyword=Az09-._~&page=1&pagesize=20"},
      {"电脑 壁纸", 1, "keyword=%E7%94%B5%E8%84%91%20%E5%A3%81%E7%BA%B8&page=1&pagesize=20"},
      {"", -3, "keyword=&page=-3&pagesize=20"},
  };
  for (const auto& c : cases) ASSERT_TRUE(search_bili_videos(c.keyword, c.page)) << c.keyword;
  auto seen = site.requests_to("/x/web-interface/search/all/v2");
  ASSERT_EQ(seen.size(), std::size(cases));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // The raw target is compared, since decoded parameters would hide how the keyword was encoded.
    // A space has to be %20 and a plus sign %2B; unreserved characters stay, and Chinese text is
    // encoded byte by byte in UTF-8. The page number goes out unchanged, even -3.
    EXPECT_EQ(seen[i].target, "/x/web-interface/search/all/v2?" + cases[i].query);
    EXPECT_FALSE(seen[i].cookie);
    EXPECT_EQ(seen[i].referer, site.base());
    EXPECT_EQ(seen[i].user_agent, BROWSER_USER_AGENT);
  }
}

// A group counts only if its type is exactly "video", case included, and its data is an array.
// Inside it, entries with an empty or missing bvid are skipped, which leaves BV1, BV2 and BV3 in
// their order.
TEST_F(SiteTest, SearchHitsOfVideoGroupsOnly) {
  site.set_json("/x/web-interface/search/all/v2", search_answer(R"([
    {"result_type":"bili_user","data":[{"bvid":"BVuser"}]},
    {"result_type":"video","data":[
      {"bvid":"BV1","title":"<em class=\"keyword\">壁纸</em>4K","pic":"//i0.hdslb.com/1.jpg",
       "author":"","duration":"3:21","play":12345,"like":9999},
      {"bvid":"","title":"skipped"},
      {"title":"no id"},
      {"bvid":"BV2","play":15000.0,"like":"12345"}]},
    {"result_type":"Video","data":[{"bvid":"BVcase"}]},
    {"result_type":"video","data":{"bvid":"BVnotarray"}},
    {"result_type":"video","data":[{"bvid":"BV3","title":"<EM>kept</em>","play":10000,"like":-3}]}
  ])"));
  test::LogCapture logs;
  auto hits = search_bili_videos("壁纸", 1);
  ASSERT_TRUE(hits) << hits.error();
  // Only the lower-case em tags are removed, so "<EM>" survives in BV3. The empty author of BV1
  // stays empty, while a missing one gets the default. The counts 15000.0 and "12345" of BV2 are
  // not integers and show as "0".
  EXPECT_EQ(serialize_search_results(*hits),
            R"([{"bvid":"BV1","title":"壁纸4K","cover":"//i0.hdslb.com/1.jpg","author":"",)"
            R"("duration":"3:21","view":"1.2万","like":"9999"},)"
            R"({"bvid":"BV2","title":"未知标题","cover":"","author":"未知UP主","duration":"0:00",)"
            R"("view":"0","like":"0"},)"
            R"({"bvid":"BV3","title":"<EM>kept","cover":"","author":"未知UP主","duration":"0:00",)"
            R"("view":"1.0万","like":"-3"}])");
  EXPECT_TRUE(logs.contains("[搜索视频] 关键词: 壁纸, 页码: 1"));
  EXPECT_TRUE(logs.contains("[搜索完成] 找到 3 个视频"));
}

// From 10000 on the count is divided by 10000 and rounded to one decimal: 12345 gives 1.2万 and
// 99999 rounds up to 10.0万. No larger unit follows, so 123456789 is 12345.7万. Values that are not
// integers, and the largest unsigned 64-bit number, which exceeds the signed range, give "0".
TEST(SearchCounts, TenThousandsWithOneDecimal) {
  struct Case {
    Json value;
    const char* text;
  } cases[] = {{9999, "9999"},       {10000, "1.0万"},     {12345, "1.2万"},
               {99999, "10.0万"},    {123456789, "12345.7万"}, {-3, "-3"},
               {15000.0, "0"},       {"12345", "0"},        {nullptr, "0"},
               {Json(18446744073709551615ull), "0"}};
  for (const auto& c : cases) EXPECT_EQ(count_text(c.value), c.text) << c.value.dump();
}

TEST_F(SiteTest, SearchErrors) {
  std::string ascii(250, 'x');
  std::string wide;
  // Each of these characters takes three bytes in UTF-8, so the text is 120 bytes long and its
  // hundredth byte falls inside a character.
  for (int i = 0; i < 40; ++i) wide += "字";
  struct Case {
    int status;
    std::string body;
    std::string error;
  } cases[] = {
      {200, R"({"message":"m"})", "搜索失败: m"},
      {200, R"({"data":{}})", "搜索失败: 未知错误"},
      {200, R"({"code":0})", "无法获取搜索结果"},
      {200, R"({"code":0,"data":{"result":{}}})", "无法获取搜索结果"},
      {412, R"({"code":-412,"message":"请求被拦截"})", "搜索失败: 请求被拦截"},
      {200, "[1,2]", "搜索失败: 未知错误"},
  };
  // A missing code is a failure as much as a non-zero one, and so is a body that is an array. With
  // code 0 the result must still be a list. The 412 case reports the message of its body, not the
  // HTTP status.
  for (const auto& c : cases) {
    site.set_json("/x/web-interface/search/all/v2", c.body, c.status);
    auto hits = search_bili_videos("k", 1);
    ASSERT_FALSE(hits) << c.body;
    EXPECT_EQ(hits.error(), c.error);
  }
  // The error quotes at most 100 bytes of the body and does not split a character: the plain text
  // is cut at 100, the wide one at 99, which is 33 whole characters.
  for (const auto& [body, quoted] : std::vector<std::pair<std::string, std::string>>{
           {ascii, ascii.substr(0, 100)}, {wide, wide.substr(0, 99)}}) {
    site.set_json("/x/web-interface/search/all/v2", body, 500);
    auto hits = search_bili_videos("k", 1);
    ASSERT_FALSE(hits);
    EXPECT_EQ(hits.error().rfind("解析搜索结果失败: ", 0), 0u) << hits.error();
    auto tail = " - 响应: " + quoted;
    EXPECT_EQ(hits.error().substr(hits.error().size() - tail.size()), tail);
  }
  Answer cut;
  cut.body = search_answer("[]");
  // The answer breaks off while its body is being read. That is reported apart from a failed
  // request and from a body that arrives whole but cannot be parsed.
  cut.cut_short = true;
  site.set("/x/web-interface/search/all/v2", cut);
  auto broken = search_bili_videos("k", 1);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().rfind("获取响应文本失败: ", 0), 0u) << broken.error();
  site.use_in(test::shared_home(), {{"bili_api", "http://127.0.0.1:1"}});
  auto unreachable = search_bili_videos("k", 1);
  ASSERT_FALSE(unreachable);
  EXPECT_EQ(unreachable.error().rfind("搜索请求失败: ", 0), 0u) << unreachable.error();
  // Points the settings back at the site; the search below would otherwise still go to the
  // unreachable address.
  site.use_in(test::shared_home());

  site.set_json("/x/web-interface/search/all/v2", search_answer(R"([{"result_type":"tips"}])"));
  test::LogCapture logs;
  auto none = search_bili_videos("k", 1);
  ASSERT_TRUE(none);
  // An answer without any video group is an empty success, not an error.
  EXPECT_TRUE(none->empty());
  EXPECT_TRUE(logs.contains("[搜索完成] 找到 0 个视频"));
}

// The charset label may be quoted, and an unknown or absent one means UTF-8. Read that way, B1 and
// DA start no valid character and each becomes a replacement character, while D6 BD form a valid
// pair. Such bytes must not make the whole search fail.
TEST_F(SiteTest, SearchTextIsDecodedByTheAnswersCharset) {
  std::string gbk_title = "\xB1\xDA\xD6\xBD";  // 壁纸 in GBK
  struct Case {
    std::string body_prefix;
    std::string content_type;
    std::string title;
  } cases[] = {
      {"", "application/json; charset=GBK", "壁纸"},
      {"", "application/json; charset=\"gb2312\"", "壁纸"},
      // Read as UTF-8: the last two bytes happen to form a character there.
      {"", "application/json; charset=no-such-charset", "\xEF\xBF\xBD\xEF\xBF\xBD\xD6\xBD"},
      {"", "application/json", "\xEF\xBF\xBD\xEF\xBF\xBD\xD6\xBD"},
  };
  for (const auto& c : cases) {
    Answer a;
    a.content_type = c.content_type;
    a.body = search_answer(R"([{"result_type":"video","data":[{"bvid":"BV1","title":")" +
                           gbk_title + R"("}]}])");
    site.set("/x/web-interface/search/all/v2", a);
    auto hits = search_bili_videos("k", 1);
    ASSERT_TRUE(hits) << c.content_type << ": " << hits.error();
    ASSERT_EQ(hits->size(), 1u);
    EXPECT_EQ((*hits)[0].title, c.title) << c.content_type;
  }
  Answer bom;
  bom.content_type = "application/json; charset=gbk";  // the byte-order mark decides first
  // The title here is UTF-8, so obeying the gbk label would garble it. The mark must also be gone
  // before the JSON is parsed, or the search would fail.
  bom.body = "\xEF\xBB\xBF" + search_answer(R"([{"result_type":"video","data":[{"bvid":"BV1","title":"壁纸"}]}])");
  site.set("/x/web-interface/search/all/v2", bom);
  auto hits = search_bili_videos("k", 1);
  ASSERT_TRUE(hits) << hits.error();
  EXPECT_EQ((*hits)[0].title, "壁纸");
}

// ---- image proxy ----

TEST_F(SiteTest, ImageBytesAsNumbers) {
  Answer img;
  img.content_type = "image/jpeg";
  // The length is given because the text holds a zero byte, which would otherwise end it after the
  // first byte.
  img.body = std::string("\xff\x00\x10", 3);
  site.set("/a.jpg", img);
  img.body = "";
  site.set("/empty.jpg", img);
  auto bytes = proxy_image(site.base() + "/a.jpg", std::nullopt);
  ASSERT_TRUE(bytes) << bytes.error();
  // Bytes are written as unsigned numbers: 0xff has to be 255, not the -1 a signed char would
  // give. An empty image is a success and gives an empty list.
  EXPECT_EQ(bytes_json(*bytes), "[255,0,16]");
  auto empty = proxy_image(site.base() + "/empty.jpg", std::nullopt);
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(bytes_json(*empty), "[]");
  auto seen = site.requests_to("/a.jpg");
  EXPECT_EQ(seen[0].referer, site.base());
  EXPECT_EQ(seen[0].user_agent, BROWSER_USER_AGENT);
}

TEST_F(SiteTest, ImageErrorsAndTheHostRule) {
  Answer img;
  img.content_type = "image/png";
  img.body = "PNG";
  site.set("/real.png", img);
  Answer to_real;
  to_real.status = 302;
  to_real.headers = {{"Location", "/real.png"}};
  site.set("/moved.png", to_real);
  Answer away;
  away.status = 302;
  away.headers = {{"Location", site.other_base() + "/real.png"}};
  site.set("/away.png", away);
  Answer big;
  // One byte over the limit, the smallest body that must be refused.
  big.body = std::string(kImageBodyLimit + 1, 'x');
  site.set("/big.png", big);

  // A redirect that stays on the same host is followed, and the caller gets the bytes of the final
  // address.
  auto moved = proxy_image(site.base() + "/moved.png", std::nullopt);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(*moved, "PNG");

  // The host is checked on the given address and again on a redirect. localhost is not an image
  // host here, so it is refused both ways, and a file address or one without a host does not get
  // through either. The size limit has another prefix, as it strikes while reading the data.
  struct Case {
    std::string url;
    std::string error_prefix;
  } cases[] = {
      {site.base() + "/missing.png", "获取图片失败: HTTP 404 Not Found"},
      {site.base() + "/away.png", "获取图片失败: redirect refused"},
      {site.other_base() + "/real.png", "获取图片失败: 不是站点图片主机"},
      {"file:///etc/passwd", "获取图片失败: 不是站点图片主机"},
      {"/real.png", "获取图片失败: "},
      {"", "获取图片失败: "},
      {site.base() + "/big.png", "读取图片数据失败: body larger than " + std::to_string(kImageBodyLimit) + " bytes"},
  };
  for (const auto& c : cases) {
    auto r = proxy_image(c.url, std::nullopt);
    ASSERT_FALSE(r) << c.url;
    EXPECT_EQ(r.error().rfind(c.error_prefix, 0), 0u) << c.url << ": " << r.error();
  }
  EXPECT_TRUE(site.requests_to("/real.png").size() == 1u);  // only the allowed redirect reached it

  // Two slashes: completed with https (the plain-http server then fails the handshake).
  test::LogCapture logs;
  // Takes the port from the site's address, the part after its last colon. The load cannot
  // succeed, so the log line is what proves that https was put in front.
  auto https = proxy_image("//127.0.0.1:" + site.base().substr(site.base().rfind(':') + 1) +
                               "/real.png",
                           std::nullopt);
  ASSERT_FALSE(https);
  EXPECT_EQ(https.error().rfind("获取图片失败: ", 0), 0u);
  EXPECT_TRUE(logs.contains("[代理图片] 加载: https://127.0.0.1:"));
}

TEST_F(SiteTest, ImageCookieOnlyForSiteDomainsOverAllowedSchemes) {
  Answer img;
  img.body = "x";
  site.set("/c.jpg", img);
  // Both names are image hosts here, so every image below loads and only the cookie rule makes the
  // requests differ.
  site.use_in(test::shared_home(), {{"bili_image_hosts", {"127.0.0.1", "localhost"}}});
  std::optional<std::string> cookie = "SESSDATA=secret";
  ASSERT_TRUE(proxy_image(site.base() + "/c.jpg", std::nullopt));
  ASSERT_TRUE(proxy_image(site.base() + "/c.jpg", cookie));
  ASSERT_TRUE(proxy_image(site.other_base() + "/c.jpg", cookie));  // an image host, not the site
  // Same site and cookie as in the second request, but http may no longer carry it: the image
  // still loads, just without the cookie.
  site.use_in(test::shared_home(), {{"bili_cookie_schemes", {"https"}}});
  ASSERT_TRUE(proxy_image(site.base() + "/c.jpg", cookie));
  auto seen = site.requests_to("/c.jpg");
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_FALSE(seen[0].cookie);
  EXPECT_EQ(seen[1].cookie, "SESSDATA=secret");
  EXPECT_FALSE(seen[2].cookie);
  EXPECT_FALSE(seen[3].cookie);
}

// The login cookie may go to the site's domains for its own pages, but an image
// goes to it only on the site's own domain: never to an image or video CDN.
TEST_F(SiteTest, ImageCookieStaysOffTheSitesCdnDomains) {
  Answer img;
  img.body = "x";
  site.set("/c.jpg", img);
  // The fields are status, body, content type and headers, in that order.
  site.set("/away.jpg", Answer{302, "", "text/plain", {{"Location", site.other_base() + "/c.jpg"}}});
  // localhost plays the CDN: it is among the site's domains and image hosts, but bili_site_domain
  // names only 127.0.0.1. If images followed the wider domain list, the first request would carry
  // the cookie.
  site.use_in(test::shared_home(), {{"bili_domains", {"127.0.0.1", "localhost"}},
                                    {"bili_image_hosts", {"127.0.0.1", "localhost"}},
                                    {"bili_site_domain", "127.0.0.1"}});
  std::optional<std::string> cookie = "SESSDATA=secret";
  ASSERT_TRUE(proxy_image(site.other_base() + "/c.jpg", cookie));  // a CDN of the site
  ASSERT_TRUE(proxy_image(site.base() + "/c.jpg", cookie));        // the site itself
  ASSERT_TRUE(proxy_image(site.base() + "/away.jpg", cookie));     // and on to a CDN
  auto seen = site.requests_to("/c.jpg");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].host.rfind("localhost", 0), 0u);
  EXPECT_FALSE(seen[0].cookie);
  EXPECT_EQ(seen[1].cookie, "SESSDATA=secret");
  EXPECT_EQ(site.requests_to("/away.jpg")[0].cookie, "SESSDATA=secret");
  // The third image started on the site with the cookie and was redirected to localhost; the
  // narrower rule must be applied again at that hop.
  EXPECT_FALSE(seen[2].cookie);
  // The page requests of the download still send it to every domain of the site.
  site.set_json("/x/web-interface/view", view_with("{}"));
  site.use_in(test::shared_home(), {{"bili_domains", {"127.0.0.1", "localhost"}},
                                    {"bili_api", site.other_base()},
                                    {"bili_site_domain", "127.0.0.1"}});
  ASSERT_TRUE(parse_bili_video("BV1xx411c7mD", cookie));
  // The page request goes to the same localhost that got no cookie for images, which shows that
  // the narrowing applies to images alone.
  EXPECT_EQ(site.requests_to("/x/web-interface/view").back().cookie, "SESSDATA=secret");
}

}  // namespace
}  // namespace velmora::bili_download

/*
 * Checks the HTTP client against local servers: what it sends, which redirects it follows, how it
 * limits a body and when it gives up. Most tests share a fixture whose routes each play one kind
 * of server, from plain answers to endless loops, stalls and floods. A request carries its own
 * limits and callbacks, and its result is either a response or an error text that the tests
 * compare word for word. The last tests need no fixture: they look at raw headers, certificate
 * settings and the functions that take addresses apart.
 */
#include "platform/http.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "support/fake_server.h"
#include "support/flood_answer.h"
#include "support/raw_http_server.h"
#include "support/temp_home.h"

using namespace velmora;

namespace {

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // All routes are registered before the server starts at the end of this function.
    auto& s = site.server();
    s.Get("/cookies", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "a=1; Path=/");
      // Adds a second header of the same name; it does not replace the first.
      res.set_header("Set-Cookie", "b=2; Path=/");
      res.set_content("ok", "text/plain");
    });
    s.Post("/form", [](const httplib::Request& req, httplib::Response& res) {
      // Echoes the content type and the raw body, so a test sees the form exactly as it was sent.
      res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
    });
    s.Get("/hop", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "/cookies");
    });
    s.Get("/signed-hop", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      // The query and the fragment are there to show what an error message leaves out.
      res.set_header("Location", "/cookies?deadline=1&upsig=s3cr3t#x");
    });
    s.Get("/loop", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "/loop");
    });
    s.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
        sink.write("x", 1);
        // Sends nothing more until the test is over: a stalled answer.
        site.hold(std::chrono::seconds(20));
        sink.done();
        return true;
      });
    });
    s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(100000, 'x'), "application/octet-stream");
    });
    s.Get("/flood", [this](const httplib::Request&, httplib::Response& res) {
      test::flood(res, flooded, "", 2 * test::kGiB, false);
    });
    s.Get("/flood-length", [this](const httplib::Request&, httplib::Response& res) {
      // Differs from the route above only in the last argument: this one announces its length up
      // front.
      test::flood(res, flooded, "", 2 * test::kGiB, true);
    });
    site.start();
  }
  // Declared before the server, so it is destroyed after it. The tests set its count back to 0
  // before each measured transfer.
  std::shared_ptr<test::FloodCount> flooded = std::make_shared<test::FloodCount>();
  test::FakeServer site;
};

TEST_F(HttpTest, RepeatedHeadersKeepEveryValue) {
  auto r = http::send({.url = site.base() + "/cookies"});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "ok");
  // The server wrote "Set-Cookie", so the lookup ignores case; the values keep their order.
  EXPECT_EQ(r->header_values("set-cookie"), (std::vector<std::string>{"a=1; Path=/", "b=2; Path=/"}));
}

TEST_F(HttpTest, FormIsUrlEncodedInOrder) {
  http::Request req{.method = "POST", .url = site.base() + "/form"};
  req.form = http::Headers{{"tel", "138 0000"}, {"code", "a&b=c"}};
  auto r = http::send(req);
  ASSERT_TRUE(r.ok()) << r.error();
  // A blank becomes %20 and not a plus sign, and the & and = inside a value are escaped, so they
  // cannot be taken for separators.
  EXPECT_EQ(r->body, "application/x-www-form-urlencoded|tel=138%200000&code=a%26b%3Dc");
}

TEST_F(HttpTest, RedirectsAreCheckedHopByHopAndBounded) {
  std::vector<std::string> offered;
  http::Request req{.url = site.base() + "/hop", .max_redirects = 3};
  // Gets the target as a full address, although the server sent only a path. The first address is
  // not offered, just the one it leads to.
  req.allow_redirect = [&](const std::string& u) {
    offered.push_back(u);
    return true;
  };
  auto r = http::send(req);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->body, "ok");
  EXPECT_EQ(offered, (std::vector<std::string>{site.base() + "/cookies"}));

  req.allow_redirect = [](const std::string&) { return false; };
  auto refused = http::send(req);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "redirect refused: " + site.base() + "/cookies");
  auto signed_refused = http::send({.url = site.base() + "/signed-hop", .max_redirects = 3,
                                    .allow_redirect = [](const std::string&) { return false; }});
  // The query and the fragment are each shortened to a mark, which keeps the signature out of the
  // error text.
  EXPECT_EQ(signed_refused.error(), "redirect refused: " + site.base() + "/cookies?…#…");

  // With no allow_redirect the hops are followed unasked, and only the bound ends the loop.
  auto looping = http::send({.url = site.base() + "/loop", .max_redirects = 3});
  ASSERT_FALSE(looping.ok());
  EXPECT_EQ(looping.error(), "too many redirects");

  // Without max_redirects nothing is followed, and the 302 itself counts as a successful answer.
  auto unfollowed = http::send({.url = site.base() + "/hop"});
  ASSERT_TRUE(unfollowed.ok());
  EXPECT_EQ(unfollowed->status, 302);
}

TEST_F(HttpTest, StreamedBodiesReachTheirReader) {
  size_t got = 0;
  http::Request req{.url = site.base() + "/big"};
  req.on_body = [&](std::string_view chunk) {
    got += chunk.size();
    return true;
  };
  auto r = http::send(req);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(got, 100000u);
  // A body handed to a reader is not collected in the response as well.
  EXPECT_TRUE(r->body.empty());

  // A reader that returns false ends the transfer, and the request then fails.
  req.on_body = [](std::string_view) { return false; };
  auto stopped = http::send(req);
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error(), "aborted");
}

// A body over its limit never fills the memory or the disk: one that announces its length is
// refused before any of it is read, one that does not as the limit passes, and
// either way the transfer stops there, short of what the loopback's buffers hold.
TEST_F(HttpTest, AnAnswerOverItsLimitIsRefusedBeforeItIsRead) {
  // The limit is inclusive: 100000 bytes pass a limit of 100000, and a limit of 99999 refuses
  // them.
  auto exact = http::send({.url = site.base() + "/big", .max_body_bytes = 100000});
  ASSERT_TRUE(exact.ok()) << exact.error();
  EXPECT_EQ(exact->body.size(), 100000u);
  auto one_over = http::send({.url = site.base() + "/big", .max_body_bytes = 99999});
  ASSERT_FALSE(one_over.ok());
  EXPECT_EQ(one_over.error(), "body larger than 99999 bytes");

  const std::uint64_t stops_within = test::flood_stops_within(1024 * 1024);
  for (const char* path : {"/flood", "/flood-length"}) {
    SCOPED_TRACE(path);
    // The count is shared by all rounds, so it starts again from 0 for each path.
    flooded->sent = 0;
    auto r = http::send({.url = site.base() + path, .max_body_bytes = 1024 * 1024});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "body larger than 1048576 bytes");
    // The error alone would not prove an early stop; the server's own count shows that the 2 GiB
    // were not sent.
    EXPECT_LT(flooded->sent.load(), stops_within) << "of " << 2 * test::kGiB;
  }
  // Streamed to a reader (a download to disk), the limit holds the same way, and
  // not a byte past it reaches the reader.
  for (const char* path : {"/flood", "/flood-length"}) {
    SCOPED_TRACE(path);
    flooded->sent = 0;
    std::uint64_t got = 0;
    http::Request limited{.url = site.base() + path, .max_body_bytes = 1024 * 1024};
    limited.on_body = [&](std::string_view chunk) {
      got += chunk.size();
      return true;
    };
    auto r = http::send(limited);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "body larger than 1048576 bytes");
    EXPECT_LE(got, 1024u * 1024);
    if (std::string(path) == "/flood-length") {
      EXPECT_EQ(got, 0u);  // refused by its length
    }
    EXPECT_LT(flooded->sent.load(), stops_within) << "of " << 2 * test::kGiB;
  }
  // Without a limit the reader alone decides.
  std::uint64_t streamed = 0;
  http::Request reader{.url = site.base() + "/flood"};
  reader.on_body = [&](std::string_view chunk) {
    streamed += chunk.size();
    // Says no at the chunk that brings the total to 8 MiB or beyond, so the total can pass that
    // mark but not fall short of it.
    return streamed < 8 * 1024 * 1024;
  };
  EXPECT_EQ(http::send(reader).error(), "aborted");
  EXPECT_GE(streamed, 8u * 1024 * 1024);
}

TEST_F(HttpTest, AStalledAnswerStopsWhenAskedToAndNotBefore) {
  std::atomic<bool> stop{false};
  std::string body;
  http::Request req{.url = site.base() + "/stall"};
  req.on_body = [&](std::string_view chunk) {
    body.append(chunk);
    stop = true;  // ask to stop after the first chunk; no further chunk will come
    return true;
  };
  // Has to be asked while nothing arrives: after the first byte the server falls silent, so a
  // check made only on new data would not run again.
  req.keep_going = [&] { return !stop.load(); };
  auto r = http::send(req);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "aborted");
  EXPECT_EQ(body, "x");

  // Or by itself, once nothing has come for the stall limit.
  body.clear();
  http::Request limited{.url = site.base() + "/stall", .stall_timeout_ms = 500};
  limited.on_body = [&](std::string_view chunk) {
    body.append(chunk);
    return true;
  };
  auto began = std::chrono::steady_clock::now();
  auto stalled = http::send(limited);
  ASSERT_FALSE(stalled.ok());
  EXPECT_EQ(stalled.error(), "nothing received for 500 ms");
  EXPECT_EQ(body, "x");
  // Five seconds lie well above the 500 ms limit and well below the 20 seconds the server may
  // hold, so only the stall limit can end the request in time.
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
}

TEST_F(HttpTest, ProtocolsAreLimited) {
  // The site speaks plain http, so allowing only https rules it out.
  auto r = http::send({.url = site.base() + "/cookies", .protocols = "https"});
  EXPECT_FALSE(r.ok());
  // Refused without any protocols setting, so local files are out of reach by default.
  auto file = http::send({.url = "file:///etc/passwd"});
  EXPECT_FALSE(file.ok());
}

TEST(HttpHeaders, AHeaderWithAnEmptyValueIsStillSent) {
  test::RawHttpServer raw;
  raw.set("/", {"text/plain", "ok"});
  ASSERT_TRUE(http::send({.url = raw.base() + "/", .headers = {{"Cookie", ""}}}).ok());
  ASSERT_TRUE(http::send({.url = raw.base() + "/", .headers = {{"Cookie", "a=1"}}}).ok());
  ASSERT_TRUE(http::send({.url = raw.base() + "/"}).ok());
  auto seen = raw.requests_to("/");
  ASSERT_EQ(seen.size(), 3u);
  // One header with an empty value, which differs from the third request, where there is no such
  // header at all.
  EXPECT_EQ(seen[0].header_values("Cookie"), std::vector<std::string>{""}) << seen[0].head;
  EXPECT_EQ(seen[1].header_values("Cookie"), std::vector<std::string>{"a=1"});
  EXPECT_TRUE(seen[2].header_values("Cookie").empty());
}

// A request that names no CA bundle trusts the one of the program's settings.
TEST(HttpTls, TheCaBundleSettingIsTrustedByEveryRequest) {
  test::TempHome home;
  auto tls = test::make_tls_identity(home.home() / "tls");
  test::FakeServer site(tls);
  site.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("hello", "text/plain");
  });
  site.start();
  // The certificate doubles as its own CA bundle here; its path goes into the JSON as it stands.
  home.set_endpoints(R"({"ca_bundle":")" + tls.cert + R"("})");
  auto trusted = http::send({.url = site.base() + "/"});
  ASSERT_TRUE(trusted.ok()) << trusted.error();
  EXPECT_EQ(trusted->body, "hello");
  // A request's own bundle wins over the setting; without either, the system's
  // store does not know the site.
  auto own = http::send({.url = site.base() + "/", .ca_bundle = "/nonexistent/ca.pem"});
  EXPECT_FALSE(own.ok());
  home.set_endpoints("{}");
  EXPECT_FALSE(http::send({.url = site.base() + "/"}).ok());
}

TEST(HttpUrl, OriginIsSchemeHostAndPortOnly) {
  EXPECT_EQ(http::origin_of("https://passport.bilibili.com/x/passport-login/?a=1#f"),
            "https://passport.bilibili.com");
  EXPECT_EQ(http::origin_of("https://Passport.Bilibili.com/"), "https://passport.bilibili.com");
  EXPECT_EQ(http::origin_of("http://127.0.0.1:8080/base/"), "http://127.0.0.1:8080");
  // The user and password are dropped, but a port that is written out stays, even the default one.
  EXPECT_EQ(http::origin_of("https://user:pw@a.com:443/p"), "https://a.com:443");
  EXPECT_EQ(http::origin_of("not an address"), "");
}

TEST(HttpUrl, HostsAndDomains) {
  EXPECT_EQ(http::host_of("https://API.Bilibili.com/x"), "api.bilibili.com");
  EXPECT_TRUE(http::host_within("api.bilibili.com", "bilibili.com"));
  EXPECT_TRUE(http::host_within("bilibili.com", "bilibili.com"));
  // A match has to begin at a dot or cover the whole name; a shared ending is not enough.
  EXPECT_FALSE(http::host_within("evilbilibili.com", "bilibili.com"));
  EXPECT_FALSE(http::host_within("bilibili.com.evil.net", "bilibili.com"));
  // The base's last segment goes first, leaving /x/, and ".." then climbs to the root, which gives
  // /z.
  EXPECT_EQ(http::resolve("https://a.com/x/y", "../z?q=1"), "https://a.com/z?q=1");
  // Works on UTF-8 bytes: é is two of them, C3 and A9, and each gets its own escape.
  EXPECT_EQ(http::encode_component("a b/é"), "a%20b%2F%C3%A9");
  EXPECT_EQ(http::decode_component("a%20b%2F%C3%A9"), "a b/é");
}

}  // namespace

/*
 * Runs tables of address texts through parse(), for_log() and is_web_address() and compares the
 * results with the values written beside them. One table holds texts that parse() must refuse and
 * one holds texts it must accept, so together they pin the border between the two. The last two
 * tables check the helpers, which take raw text and not a parsed address. Failure messages carry
 * the input, which tells the rows of a table apart.
 */
#include "platform/url.h"

#include <gtest/gtest.h>

namespace velmora::url {
namespace {

TEST(UrlParse, RefusedAddressesCarryTheParsersTexts) {
  const std::pair<const char*, const char*> cases[] = {
      {"www.example.com", "relative URL without a base"},
      {"", "relative URL without a base"},
      {"/video/BV1xx411c7mD", "relative URL without a base"},
      {"1http://a.example/", "relative URL without a base"},
      {"http://", "empty host"},
      {"https://:8080/x", "empty host"},
      {"https://a.example:99999/", "invalid port number"},
      {"https://a.example:12x/", "invalid port number"},
      {"https://[::1/", "invalid IPv6 address"},
      {"https://[zz::1]/", "invalid IPv6 address"},
      {"https://exa^mple.com/", "invalid domain character"},
      {"https://a b.example/", "invalid domain character"},
      {"https://256.1.1.1/", "invalid IPv4 address"},
      {"https://1.2.3.4.5/", "invalid IPv4 address"},
      {"https://-例.com/", "invalid international domain name"},
      {"https://ab--例.com/", "invalid international domain name"},
      // Labels already in their ASCII form are decoded and checked too.
      {"http://xn--a.com/", "invalid international domain name"},
      {"http://XN--A.com/", "invalid international domain name"},
      {"https://www.xn--abc-.com/", "invalid international domain name"},
      {"https://a.xn--/", "invalid international domain name"},
  };
  for (const auto& [text, message] : cases) {
    auto parsed = parse(text);
    // The streamed part is evaluated only when the assertion fails, which is when parsed holds an
    // address, so reading parsed->text() there is valid. The assertion also leaves the test before
    // error() is asked of a success.
    ASSERT_FALSE(parsed.ok()) << text << " -> " << parsed->text();
    EXPECT_EQ(parsed.error(), message) << text;
  }
}

// Scheme and host come out in lower case while path, query and fragment keep theirs, as in
// "/A?B#C". Port 80 disappears from an http address, but 8443 and 3000 stay. In "0x7f.1" the first
// part is 127 and the last part fills the remaining three bytes, which gives 127.0.0.1.
TEST(UrlParse, AddressesComeOutFullyEncodedWithTheirParts) {
  struct Case {
    const char* text;
    const char* whole;
    const char* scheme;
    // Expected without user info or port; an IPv6 host keeps its brackets, and an address with no
    // host expects "".
    const char* host;
    // A host alone is not enough: the ftp row has one and still expects false.
    bool web;
  };
  const Case cases[] = {
      {"https://www.example.com", "https://www.example.com/", "https", "www.example.com", true},
      {"  HTTPS://Www.Example.COM/A?B#C \n", "https://www.example.com/A?B#C", "https", "www.example.com", true},
      {"https://a.example/p a?q=1 2#f g", "https://a.example/p%20a?q=1%202#f%20g", "https", "a.example", true},
      {"https://a.example/视频?标题=ü", "https://a.example/%E8%A7%86%E9%A2%91?%E6%A0%87%E9%A2%98=%C3%BC", "https",
       "a.example", true},
      {"https://a.exa\tmple/", "https://a.example/", "https", "a.example", true},
      {"http:example.com/x", "http://example.com/x", "http", "example.com", true},
      {"http://a.example:80/", "http://a.example/", "http", "a.example", true},
      {"https://user:pw@a.example:8443/x", "https://user:pw@a.example:8443/x", "https", "a.example", true},
      {"http://0x7f.1/", "http://127.0.0.1/", "http", "127.0.0.1", true},
      {"http://[::1]:3000/", "http://[::1]:3000/", "http", "[::1]", true},
      {"https://例子.测试/x", "https://xn--fsqu00a.xn--0zwm56d/x", "https", "xn--fsqu00a.xn--0zwm56d", true},
      {"https://Bücher.de/", "https://xn--bcher-kva.de/", "https", "xn--bcher-kva.de", true},
      {"https://XN--BCHER-KVA.de/", "https://xn--bcher-kva.de/", "https", "xn--bcher-kva.de", true},
      {"https://axn--b.example/", "https://axn--b.example/", "https", "axn--b.example", true},
      {"ftp://a.example/f", "ftp://a.example/f", "ftp", "a.example", false},
      {"velmora://localhost/control/index.html", "velmora://localhost/control/index.html", "velmora", "localhost",
       false},
      {"about:blank#blocked", "about:blank#blocked", "about", "", false},
      {"javascript:alert(1)", "javascript:alert(1)", "javascript", "", false},
      {"data:text/html,<b>x</b>", "data:text/html,<b>x</b>", "data", "", false},
      {"blob:https://a.example/5f1e", "blob:https://a.example/5f1e", "blob", "", false},
      {"file:///etc/passwd", "file:///etc/passwd", "file", "", false},
  };
  for (const auto& c : cases) {
    auto parsed = parse(c.text);
    // Must be an ASSERT: the checks below read through parsed, which holds no address after a
    // failure.
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed->text(), c.whole) << c.text;
    EXPECT_EQ(parsed->scheme, c.scheme) << c.text;
    EXPECT_EQ(parsed->host, c.host) << c.text;
    EXPECT_EQ(parsed->is_web(), c.web) << c.text;
  }
  // One address with every part present, for the fields the table leaves out. The separators are
  // not stored with the parts: the query is "q=1" without its "?", while the path keeps its
  // leading slash.
  auto parts = parse("https://user:pw@a.example:8443/p?q=1#f").value();
  EXPECT_EQ(parts.userinfo, "user:pw");
  EXPECT_EQ(parts.port, 8443);
  EXPECT_EQ(parts.path, "/p");
  EXPECT_EQ(parts.query, "q=1");
  EXPECT_EQ(parts.fragment, "f");
}

// A query or fragment is replaced by "…" behind its "?" or "#", so a log still shows that there
// was one, whereas user info vanishes without a mark. The text after "javascript:" or "data:" is
// hidden as well, and the "?" inside the script counts as the start of a query. Text that does not
// parse yields a fixed phrase, so none of the input is repeated.
TEST(UrlForLog, KeepsSchemeHostAndPathAndCutsTheRest) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://passport.example/login?token=s3cr3t&next=%2F#sid=1", "https://passport.example/login?…#…"},
      {"https://user:pw@a.example:8443/x", "https://a.example:8443/x"},
      {"https://www.example.com", "https://www.example.com/"},
      {"about:blank#blocked", "about:blank#…"},
      {"javascript:fetch('/steal?c='+document.cookie)", "javascript:…?…"},
      {"data:text/html,<script>x</script>", "data:…"},
      {"velmora://localhost/control/index.html", "velmora://localhost/control/index.html"},
      {"no scheme here", "(无法解析的地址)"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(for_log(text), shown) << text;
}

TEST(UrlWebAddress, OnlyHttpAndHttpsWithAHost) {
  const std::pair<const char*, bool> cases[] = {
      {"https://www.example.com/v?x=1", true},
      {" HTTP://Example.com", true},
      {"https:", false},
      {"javascript:parent.eval(1)", false},
      {" JavaScript:alert(1)", false},
      {"java\tscript:alert(1)", false},
      {"data:text/html,<p>x</p>", false},
      {"file:///etc/passwd", false},
      {"blob:https://a.example/1", false},
      {"velmora://localhost/control/index.html", false},
      {"//www.example.com/x", false},
      {"", false},
  };
  for (const auto& [text, web] : cases) EXPECT_EQ(is_web_address(text), web) << text;
}

}  // namespace
}  // namespace velmora::url

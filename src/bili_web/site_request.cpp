/*
 * Sends requests to the site while following redirects itself, so that address and cookie are
 * decided anew at each hop. site_send loops over http::send, asks the caller's allow_url about
 * every address, and adds the cookie only where cookie_allowed agrees. A flag shared with the
 * wrapped callbacks hides intermediate answers from the caller. The smaller functions supply base
 * addresses, browser headers and video ids for queries.
 */
#include "bili_web/site_request.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "bili_web/site_http.h"
#include "platform/endpoints.h"
#include "platform/url.h"

namespace velmora::bili_web {
namespace {

// Redirects followed, not requests sent: with the first one, up to eleven requests go out.
constexpr int kMaxRedirects = 10;

std::string without_trailing_slash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// Must agree with the test after http::send in site_send; if they differed, an answer returned to
// the caller could have been hidden from its callbacks. A 304 without Location is therefore no
// redirect. Names are lowercased because header names ignore case.
bool is_redirect(long status, const http::Headers& headers) {
  if (status < 300 || status >= 400) return false;
  return std::any_of(headers.begin(), headers.end(), [](const auto& h) {
    std::string name = h.first;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name == "location";
  });
}

}  // namespace

// These bases end without a slash, so a path appended to them brings its own.
std::string site_home_url() { return without_trailing_slash(endpoints::get("bili_www")); }
std::string site_search_url() { return without_trailing_slash(endpoints::get("bili_search")); }
std::string site_api_url() { return without_trailing_slash(endpoints::get("bili_api")); }

http::Headers browser_headers(std::string referer) {
  return {{"User-Agent", std::string(BROWSER_USER_AGENT)}, {"Referer", std::move(referer)}};
}

bool cookie_allowed(std::string_view url, CookieReach reach) {
  auto scheme = http::scheme_of(url);
  auto schemes = endpoints::list("bili_cookie_schemes");
  if (scheme.empty() || std::find(schemes.begin(), schemes.end(), scheme) == schemes.end())
    return false;
  auto host = http::host_of(url);
  // reach picks the list of domains: OwnDomain uses the "bili_site_domain" setting, any other
  // value "bili_domains".
  auto domains = endpoints::list(reach == CookieReach::OwnDomain ? "bili_site_domain" : "bili_domains");
  for (const auto& domain : domains)
    if (http::host_within(host, domain)) return true;
  return false;
}

bool is_bvid(std::string_view text) {
  // "BV" and ten letters or digits: "BV1abcdefghi" passes, "BV1abc" is too short.
  if (text.size() != 12 || text.substr(0, 2) != "BV") return false;
  return std::all_of(text.begin() + 2, text.end(),
                     [](unsigned char c) { return std::isalnum(c) != 0; });
}

std::string bvid_query_value(std::string_view bvid) {
  // A well-formed id holds nothing that needs escaping; any other text is encoded so that it stays
  // a single query value.
  return is_bvid(bvid) ? std::string(bvid) : http::encode_component(bvid);
}

Result<http::Response> site_send(SiteRequest site) {
  http::Request req = std::move(site.request);
  req.protocols = endpoints::get("http_protocols");
  // Turns off the HTTP layer's own following, which would bypass the checks in the loop below.
  req.max_redirects = 0;
  // The default limit applies to a body gathered in memory; one streamed to on_body, or a limit
  // set by the caller, is left alone.
  if (!req.on_body && !req.max_body_bytes) req.max_body_bytes = kJsonBodyLimit;
  // Kept without the site cookie. Each hop starts from this copy, so a cookie added for one host
  // does not travel to the next.
  const http::Headers base_headers = req.headers;

  // A redirect answer is swallowed here; the caller's callbacks see only the last hop.
  auto redirecting = std::make_shared<bool>(false);
  auto user_response = req.on_response;
  auto user_body = req.on_body;
  req.on_response = [redirecting, user_response](long status, const http::Headers& headers) {
    *redirecting = is_redirect(status, headers);
    // A redirect answer is accepted without asking the caller, whose callback might otherwise
    // refuse the 3xx status and stop the chain.
    if (*redirecting) return true;
    return user_response ? user_response(status, headers) : true;
  };
  if (user_body) {
    req.on_body = [redirecting, user_body](std::string_view chunk) {
      return *redirecting ? true : user_body(chunk);
    };
  }

  std::string method = req.method;
  for (int hop = 0;; ++hop) {
    // Checked before sending, for the first address as well as for each redirect target.
    if (site.allow_url && !site.allow_url(req.url)) return err("redirect refused: " + url::for_log(req.url));
    req.headers = base_headers;
    if (site.cookie && cookie_allowed(req.url, site.cookie_reach))
      req.headers.emplace_back("Cookie", *site.cookie);
    *redirecting = false;
    auto r = http::send(req);
    if (!r) return r;
    auto location = r->header("Location");
    if (r->status < 300 || r->status >= 400 || !location) return r;
    // hop counts the redirects already followed: the answers at hops 0 to 9 may lead on, a
    // redirect at hop 10 is an error.
    if (hop >= kMaxRedirects) return err("too many redirects");
    // A relative Location is resolved against the address just requested, not the first one: "c"
    // received at "/a/b" leads to "/a/c".
    auto next = http::resolve(req.url, *location);
    if (!next) return err("redirect refused: " + url::for_log(*location));
    if (r->status == 303 && method != "HEAD") req.method = "GET";
    req.url = *next;
  }
}

}  // namespace velmora::bili_web

// Requests to the video site: its addresses (settings), the browser headers, and
// the rule that the login cookie goes only to the site's own domains over the
// schemes allowed to carry it, re-checked at every redirect hop.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http.h"
#include "platform/result.h"
#include "platform/user_agent.h"

namespace velmora::bili_web {

// Scheme and host, no trailing slash.
std::string site_home_url();
std::string site_search_url();
std::string site_api_url();

// What a desktop browser sends with a request made from the page at referer:
// BROWSER_USER_AGENT and the Referer, in that order.
http::Headers browser_headers(std::string referer);

// Where the login cookie may go: to every domain of the site (its pages and its
// video CDNs), or to the site's own domain only (never to a CDN).
enum class CookieReach { SiteDomains, OwnDomain };

// True when the address's scheme may carry the cookie and its host lies within
// one of the site's domains (or within its own domain).
bool cookie_allowed(std::string_view url, CookieReach reach = CookieReach::SiteDomains);

// "BV" and ten ASCII letters or digits.
bool is_bvid(std::string_view text);
// The id as it goes into a query: unchanged when it is a BV id, else percent-encoded.
std::string bvid_query_value(std::string_view bvid);

struct SiteRequest {
  http::Request request;  // method, url, headers (without Cookie), time-outs, callbacks
  std::optional<std::string> cookie;
  CookieReach cookie_reach = CookieReach::SiteDomains;
  // Offered every address before it is fetched (the first included); false refuses it.
  std::function<bool(const std::string& url)> allow_url;
};

// Sends the request, following up to 10 redirects one hop at a time. Every hop
// gets the cookie only when cookie_allowed(hop, cookie_reach). The streaming callbacks see the
// final answer only. Protocols: the "http_protocols" setting. A body read into memory
// is held to kJsonBodyLimit (site_http.h) unless the request sets a limit of its own.
Result<http::Response> site_send(SiteRequest site);

}  // namespace velmora::bili_web

// How every request of the login talks to the site: its hosts (settings), the two
// user agents, the network limits, how answers are read and judged, and the
// cookie text taken from an answer's Set-Cookie values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http.h"
#include "platform/json.h"
#include "platform/result.h"
#include "platform/user_agent.h"

namespace velmora::bili_web {

// BROWSER_USER_AGENT (platform/user_agent.h) is the long one; the short one is a
// constant of its own, not cut from the long one at run time.
inline constexpr std::string_view SHORT_USER_AGENT =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36";

// "<passport host><path>", "<API host><path>"; the hosts are settings with their scheme.
std::string passport_url(std::string_view path);
std::string api_url(std::string_view path);
// The site's home page followed by "/".
std::string home_page();
// The scheme, host and port of the passport setting: whatever path the setting
// holds, none of it, and no trailing slash.
std::string passport_origin();

// The longest JSON answer of the site that is read into memory. Its answers run to a
// few hundred kilobytes; a far larger one is refused before it fills the memory.
inline constexpr std::size_t kJsonBodyLimit = 4 * 1024 * 1024;

// A request with the short user agent and the login's network limits: only the
// login protocols, a connect time-out and a low-speed limit, TLS verified, the body
// held to kJsonBodyLimit, and redirects followed a bounded number of times, each hop
// only to the site's domains.
http::Request site_request(std::string method, std::string url);

// Whether an address may be fetched by the login: an allowed protocol and a host
// within the site's domains.
bool is_site_address(const std::string& url);

// The body as untyped JSON, whatever the status. The error describes the fault.
Result<Json> read_json(const http::Response& response);

// A member of an object; null when missing or when value is not an object.
const Json& member(const Json& value, std::string_view key);
// The site's success test: a top-level "code" that is the JSON integer 0.
bool is_success(const Json& answer);
// The top-level "message" when it is a string, else "未知错误".
std::string answer_message(const Json& answer);
// An integer within the signed 64-bit range, else nullopt (fractions, texts, …).
std::optional<std::int64_t> as_int64(const Json& value);

// The answer's Set-Cookie values in order, whole with their attributes; a value
// with any byte other than a tab or 0x20..0x7E is left out.
std::vector<std::string> usable_cookies(const http::Response& response);
// The values joined with "; ".
std::string cookie_text(const std::vector<std::string>& values);

// Compact JSON for log lines.
std::string render(const Json& value);

}  // namespace velmora::bili_web

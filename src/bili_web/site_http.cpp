/*
 * Builds the login's requests and reads what comes back. site_request sets the limits and installs
 * is_site_address as the judge of each redirect, so both rest on the same protocol and domain
 * settings. Answers then pass through read_json into member, as_int64 and is_success, which turn
 * missing or mistyped values into null, nullopt or false instead of throwing. Cookies take their
 * own path, filtered by usable_cookies and joined by cookie_text.
 */
#include "bili_web/site_http.h"

#include <limits>

#include "platform/endpoints.h"
#include "platform/json_text.h"

namespace velmora::bili_web {
namespace {

// A stalled site must not leave a page's call unanswered.
constexpr long kConnectTimeoutMs = 10000;
constexpr long kLowSpeedBytes = 1;
// Works together with the byte limit: a transfer slower than 1 byte per second for 30 seconds is
// given up.
constexpr long kLowSpeedSeconds = 30;
constexpr int kMaxRedirects = 10;

std::vector<std::string> split_protocols(const std::string& list) {
  std::vector<std::string> out;
  std::string item;
  // The added comma closes the last item, which would otherwise be lost. Spaces are dropped and
  // empty items skipped: "http, https," gives "http" and "https".
  for (char c : list + ",") {
    if (c == ',') {
      if (!item.empty()) out.push_back(item);
      item.clear();
    } else if (c != ' ') {
      item.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::string passport_url(std::string_view path) { return endpoints::get("bili_passport") + std::string(path); }

std::string api_url(std::string_view path) { return endpoints::get("bili_api") + std::string(path); }

std::string home_page() {
  std::string home = endpoints::get("bili_www");
  while (!home.empty() && home.back() == '/') home.pop_back();
  // All trailing slashes are removed before one is added, so "host", "host/" and "host//" end up
  // alike.
  return home + "/";
}

std::string passport_origin() { return http::origin_of(endpoints::get("bili_passport")); }

bool is_site_address(const std::string& url) {
  std::string scheme = http::scheme_of(url);
  std::string host = http::host_of(url);
  // An address without a recognisable scheme or host is refused before any setting is consulted.
  if (scheme.empty() || host.empty()) return false;
  bool protocol_ok = false;
  for (const auto& p : split_protocols(endpoints::get("login_protocols"))) protocol_ok |= p == scheme;
  if (!protocol_ok) return false;
  for (const auto& domain : endpoints::list("bili_domains"))
    if (http::host_within(host, domain)) return true;
  return false;
}

http::Request site_request(std::string method, std::string url) {
  http::Request request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.headers = {{"User-Agent", std::string(SHORT_USER_AGENT)}};
  request.connect_timeout_ms = kConnectTimeoutMs;
  request.low_speed_bytes = kLowSpeedBytes;
  request.low_speed_seconds = kLowSpeedSeconds;
  request.max_body_bytes = kJsonBodyLimit;
  request.protocols = endpoints::get("login_protocols");
  request.max_redirects = kMaxRedirects;
  // Applies to redirect targets; the first address is not checked here, so a caller that takes it
  // from an answer has to ask is_site_address itself.
  request.allow_redirect = [](const std::string& next) { return is_site_address(next); };
  return request;
}

Result<Json> read_json(const http::Response& response) {
  try {
    return Json::parse(response.body);
  } catch (const Json::exception& e) {
    // Every refusal of the reader, a number beyond every float included.
    return err("error decoding response body: " + json::parse_error_text(e));
  }
}

const Json& member(const Json& value, std::string_view key) {
  // One shared null lets calls be nested, as in member(member(answer, "data"), "code"), without a
  // test at each level. The result refers into value, so value must not be a temporary that ends
  // before the result is used.
  static const Json null_value;
  if (!value.is_object()) return null_value;
  auto it = value.find(key);
  return it == value.end() ? null_value : *it;
}

std::optional<std::int64_t> as_int64(const Json& value) {
  // The parser stores non-negative integers as unsigned, and is_number_integer accepts those as
  // well, so this test has to come first. 9223372036854775808, one above the signed maximum, gives
  // nullopt, while -1 goes to the branch below.
  if (value.is_number_unsigned()) {
    auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

// An empty optional is unequal to 0, so a missing code, "0" or 0.0 all count as failure.
bool is_success(const Json& answer) { return as_int64(member(answer, "code")) == 0; }

std::string answer_message(const Json& answer) {
  const Json& message = member(answer, "message");
  return message.is_string() ? message.get<std::string>() : "未知错误";
}

std::vector<std::string> usable_cookies(const http::Response& response) {
  std::vector<std::string> out;
  for (auto& value : response.header_values("Set-Cookie")) {
    bool usable = true;
    // One bad byte drops the whole value. Line breaks are among the bytes refused, so a joined
    // cookie text cannot break a header line.
    for (unsigned char c : value) usable &= c == '\t' || (c >= 0x20 && c <= 0x7E);
    if (usable) out.push_back(std::move(value));
  }
  return out;
}

// "a=1; Path=/" and "b=2" become "a=1; Path=/; b=2". No values give an empty text, which the login
// code reads as having no cookie.
std::string cookie_text(const std::vector<std::string>& values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += "; ";
    text += values[i];
  }
  return text;
}

// Invalid UTF-8 is replaced, since the strict default would throw, and a log line must not end a
// login.
std::string render(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace velmora::bili_web

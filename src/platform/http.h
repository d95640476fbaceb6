// HTTP(S) over libcurl: one easy handle per request, headers, URL-encoded forms,
// streamed bodies, every value of a repeated response header, per-request time-outs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.h"

namespace velmora::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;  // a header with an empty value is sent, empty
  // A raw body, or an URL-encoded form (sent as application/x-www-form-urlencoded).
  std::optional<std::string> body;
  std::optional<Headers> form;
  // Zero: no limit.
  long connect_timeout_ms = 0;
  long timeout_ms = 0;
  // Abort when fewer than low_speed_bytes per second arrive for low_speed_seconds
  // (libcurl's rule, its rate taken over the last few seconds).
  long low_speed_bytes = 0;
  long low_speed_seconds = 0;
  // Abort when not a byte has moved either way (nor a line of the answer's head)
  // for this long (stalled_text): no limit on a slow transfer, one on a stopped one.
  long stall_timeout_ms = 0;
  // Protocols libcurl may use, e.g. "https" or "http,https".
  std::string protocols = "http,https";
  // The CA bundle to trust; absent: the "ca_bundle" setting, so that no request
  // of the program can miss it (an empty text: the system store).
  std::optional<std::string> ca_bundle;
  // Redirects are followed by this layer, one hop at a time, each hop first
  // offered to allow_redirect (absent: every hop allowed).
  int max_redirects = 0;
  std::function<bool(const std::string& next_url)> allow_redirect;
  // Streaming: called with the status and headers before the body; return false to abort.
  std::function<bool(long status, const Headers& headers)> on_response;
  // Streaming: each body chunk; return false to abort. When set, Response::body stays empty.
  std::function<bool(std::string_view chunk)> on_body;
  // Asked about once a second and between chunks, also while the server sends
  // nothing; false aborts the transfer ("aborted"), so a stalled answer can be stopped.
  std::function<bool()> keep_going;
  // Caps the body, buffered or streamed: a larger one fails the request
  // (body_too_large), refused by its Content-Length before any of it is read, else
  // as the limit passes, before a byte beyond it reaches on_body.
  std::optional<std::size_t> max_body_bytes;
};

struct Response {
  long status = 0;
  Headers headers;  // of the last hop, names as the server sent them
  std::string body;
  std::string url;  // the address that answered (after redirects)
  std::vector<std::string> header_values(std::string_view name) const;  // case-insensitive
  std::optional<std::string> header(std::string_view name) const;
  std::optional<std::int64_t> content_length() const;
};

// The error text is libcurl's description ("Couldn't connect to server", …), or
// "aborted" when a streaming callback stopped the transfer, or "too many redirects",
// "redirect refused: <url>" (the address as url::for_log shows it: a signed query
// stays out of the text), body_too_large(limit), stalled_text(stall_timeout_ms).
Result<Response> send(const Request& request);

// "body larger than <limit> bytes": the refusal of an answer over max_body_bytes.
std::string body_too_large(std::size_t limit);
// "nothing received for <n> s" (or "<n> ms"): the end of a transfer over stall_timeout_ms.
std::string stalled_text(long stall_timeout_ms);

// Percent-encoding of one URI component (unreserved characters kept).
std::string encode_component(std::string_view text);
std::string decode_component(std::string_view text);
// "a=1&b=2", each side encoded.
std::string form_encode(const Headers& fields);
// Resolves a possibly relative reference against a base address.
std::optional<std::string> resolve(std::string_view base, std::string_view reference);
// Host of an absolute address, lower case; empty when it has none.
std::string host_of(std::string_view url);
std::string scheme_of(std::string_view url);
// "<scheme>://<host>[:<port>]" of an absolute address, lower case, with neither
// user, path, query nor fragment; empty when it has no scheme or host.
std::string origin_of(std::string_view url);
// True when host equals domain or ends with "." + domain.
bool host_within(std::string_view host, std::string_view domain);

}  // namespace velmora::http

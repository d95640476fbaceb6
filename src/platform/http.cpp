/*
 * Performs HTTP requests through libcurl and builds, splits and compares URLs and form text.
 * send() walks the redirects and calls one_hop() for each address; one_hop() sets up a fresh easy
 * handle whose callbacks share one Transfer. Header lines arrive in on_header, start_body then
 * judges the answer once, and on_write passes the bytes on. A callback that stops the transfer
 * first sets a flag in Transfer, and one_hop() looks at those flags before libcurl's own result
 * code, which does not tell the reasons apart.
 */
#include "platform/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <mutex>

#include "platform/endpoints.h"
#include "platform/url.h"

namespace velmora::http {
namespace {

// Threads that arrive together wait in call_once until the one initialisation has finished, so no
// handle is made before it.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The sizes are compared first because this form of std::equal reads as many characters from b as
// a has. The casts keep bytes above 0x7F from reaching tolower as negative numbers.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Header lines reach on_header with their line end, so " 12\r\n" must become "12" before
// content_length() can accept it.
std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' ||
                        s.back() == '\n'))
    s.remove_suffix(1);
  return std::string(s);
}

// A streamed answer (a download) is read from the connection in pieces this large:
// each read costs a poll and a receive, which at libcurl's default of 16 KiB cost a
// fast download as much CPU as its data does. Larger pieces gain nothing more and
// leave the data colder in the cache for the write that follows.
constexpr long kStreamReadBytes = 256 * 1024;

// State of one hop, shared by the libcurl callbacks and read by one_hop() after the transfer. The
// flags aborted, too_large and stalled record which rule ended it.
struct Transfer {
  const Request* request;
  Response* response;
  // Set by start_body, not by the blank line after the headers; it makes the checks there run once
  // per answer.
  bool headers_done = false;
  bool aborted = false;
  bool too_large = false;
  // The answer is a redirect that send() will follow, so its body is dropped and neither counted
  // nor shown to the request's callbacks.
  bool redirecting = false;
  bool head_only = false;
  std::uint64_t body_bytes = 0;  // of the answer that counts (not a redirect's)
  bool stalled = false;
  // Bytes of the bodies both ways at the last look, and when they last grew (or a
  // line of the answer's head came).
  curl_off_t moved = 0;
  // Starts with the hop, so the wait before the first byte counts towards the stall limit too.
  std::chrono::steady_clock::time_point last_moved = std::chrono::steady_clock::now();
  CURL* curl = nullptr;
};

// Collects one header line per call. Any return value other than the full byte count would make
// libcurl fail the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->last_moved = std::chrono::steady_clock::now();
  std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    t->response->headers.clear();  // a new hop or an interim answer starts over
    t->headers_done = false;
    return size * count;
  }
  // Only the first colon separates, so a value such as an address keeps its own colons. The blank
  // line that ends the head has none and adds nothing.
  auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    t->response->headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  return size * count;
}

// Runs before the first body byte, or after the transfer when there was no body, and decides
// whether the answer may go on. False means a flag has been set and the transfer must end.
bool start_body(Transfer* t) {
  if (t->headers_done) return true;
  t->headers_done = true;
  long status = 0;
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
  t->response->status = status;
  // With max_redirects at 0, or without a Location header, a 3xx answer is treated as final and
  // reaches on_response and on_body like any other.
  t->redirecting = t->request->max_redirects > 0 && status >= 300 && status < 400 &&
                   t->response->header("Location").has_value();
  if (t->redirecting) return true;
  // An announced length over the limit is refused before any of the body is read.
  if (t->request->max_body_bytes && !t->head_only) {
    // A HEAD answer may announce a length without sending a body, hence the head_only test above.
    // content_length() never yields a negative number, so the cast below keeps the value.
    auto length = t->response->content_length();
    if (length && static_cast<std::uint64_t>(*length) > *t->request->max_body_bytes) {
      t->too_large = true;
      return false;
    }
  }
  if (t->request->on_response && !t->request->on_response(status, t->response->headers)) {
    t->aborted = true;
    return false;
  }
  return true;
}

// Returning non-zero makes libcurl stop the transfer. keep_going is asked before the stall check,
// so a cancelled request reports "aborted" even if it had stalled as well.
int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
  auto* t = static_cast<Transfer*>(user);
  if (t->request->keep_going && !t->request->keep_going()) {
    t->aborted = true;
    return 1;
  }
  if (t->request->stall_timeout_ms > 0) {
    auto now = std::chrono::steady_clock::now();
    // Sent and received bytes are added up, so a long upload counts as movement while nothing
    // comes back.
    if (received + sent != t->moved) {
      t->moved = received + sent;
      t->last_moved = now;
    } else if (now - t->last_moved >= std::chrono::milliseconds(t->request->stall_timeout_ms)) {
      t->stalled = true;
      return 1;
    }
  }
  return 0;
}

// Receives the body after libcurl has decoded it, so max_body_bytes limits the unpacked size; a
// small compressed answer can pass the Content-Length check and still be stopped here. Returning 0
// for a non-empty chunk makes libcurl end the transfer.
size_t on_write(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  if (!start_body(t)) return 0;
  if (t->redirecting) return n;
  std::string_view chunk(data, n);
  // Buffered or streamed, not one byte past the limit reaches the reader.
  if (t->request->max_body_bytes && t->body_bytes + n > *t->request->max_body_bytes) {
    t->too_large = true;
    return 0;
  }
  t->body_bytes += n;
  if (t->request->on_body) {
    if (!t->request->on_body(chunk)) {
      t->aborted = true;
      return 0;
    }
    return n;
  }
  t->response->body.append(chunk);
  return n;
}

// Sends one request to one address and never follows a redirect itself. Method, address and
// send_body come from send(), since a redirect may have changed them from what req says.
Result<Response> one_hop(const Request& req, const std::string& method, const std::string& url,
                         bool send_body) {
  global_init();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return err("curl_easy_init failed");
  Response response;
  Transfer t{&req, &response};
  t.curl = curl.get();
  t.head_only = method == "HEAD";
  CURL* c = curl.get();
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, req.protocols.c_str());
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, req.protocols.c_str());
  // Redirects stay with send(), which has to offer each next address to allow_redirect first.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for its time-outs, which would disturb a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");  // every encoding libcurl can decode
  const std::string ca_bundle = req.ca_bundle ? *req.ca_bundle : endpoints::get("ca_bundle");
  if (!ca_bundle.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, ca_bundle.c_str());
  if (req.connect_timeout_ms > 0) curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, req.connect_timeout_ms);
  if (req.timeout_ms > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, req.timeout_ms);
  if (req.low_speed_bytes > 0 && req.low_speed_seconds > 0) {
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, req.low_speed_bytes);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, req.low_speed_seconds);
  }
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  if (req.on_body) curl_easy_setopt(c, CURLOPT_BUFFERSIZE, kStreamReadBytes);
  if (req.keep_going || req.stall_timeout_ms > 0) {
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    // libcurl leaves the progress callback off by default; without this line neither keep_going
    // nor the stall limit would be looked at.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  }

  struct curl_slist* headers = nullptr;
  for (const auto& [name, value] : req.headers) {
    // libcurl reads "Name:" as "drop that header" and "Name;" as "send it empty".
    headers = curl_slist_append(headers, (value.empty() ? name + ";" : name + ": " + value).c_str());
  }
  std::string body;
  if (send_body) {
    if (req.form) {
      body = form_encode(*req.form);
      headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
    } else if (req.body) {
      body = *req.body;
    }
  }
  // libcurl keeps only the pointer to the list, so it must not be freed before curl_easy_perform
  // returns; the guard frees it on each way out after that.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(headers,
                                                                          curl_slist_free_all);
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  if (method == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else if (method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // POSTFIELDS does not copy: body has to stay alive and unchanged until the transfer ends. The
    // explicit size lets it contain zero bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  } else if (method == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    // Giving POSTFIELDS attaches a body while CUSTOMREQUEST keeps the method's name, as for a PUT.
    // Without a body to send, it is left unset.
    if (send_body && (req.form || req.body)) {
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
  }
  CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_OK) start_body(&t);  // an empty body still reports its status
  // The flags come before rc: a transfer stopped by a callback also ends in a libcurl error, whose
  // text would hide the real reason.
  if (t.aborted) return err("aborted");
  if (t.stalled) return err(stalled_text(req.stall_timeout_ms));
  if (t.too_large) return err(body_too_large(*req.max_body_bytes));
  if (rc != CURLE_OK) {
    std::string text = curl_easy_strerror(rc);
    if (errbuf[0]) text += std::string(": ") + errbuf;
    return err(text);
  }
  char* effective = nullptr;
  curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
  // The text belongs to the handle, which is freed on return, so it is copied into the response.
  response.url = effective ? effective : url;
  return response;
}

}  // namespace

// Whole seconds are shown as such: 30000 gives "30 s", 1500 gives "1500 ms".
std::string stalled_text(long stall_timeout_ms) {
  return "nothing received for " + (stall_timeout_ms % 1000 == 0 ? std::to_string(stall_timeout_ms / 1000) + " s"
                                                                 : std::to_string(stall_timeout_ms) + " ms");
}

std::string body_too_large(std::size_t limit) {
  return "body larger than " + std::to_string(limit) + " bytes";
}

std::vector<std::string> Response::header_values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) out.push_back(v);
  return out;
}

// The first match wins when a header is repeated; header_values() returns them all in order of
// arrival.
std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return v;
  return std::nullopt;
}

// The whole value must be a number: "12abc" stops after 2 of 5 characters and yields none. stoll
// throws on empty or too large text, which also ends as none.
std::optional<std::int64_t> Response::content_length() const {
  auto v = header("Content-Length");
  if (!v) return std::nullopt;
  try {
    size_t used = 0;
    long long n = std::stoll(*v, &used);
    if (used != v->size() || n < 0) return std::nullopt;
    return n;
  } catch (...) {
    return std::nullopt;
  }
}

// Each pass sends one request, so max_redirects = 2 allows three requests, and a redirect in the
// third answer is an error. A failed hop ends the loop at once with its own error.
Result<Response> send(const Request& request) {
  std::string method = request.method;
  std::string url = request.url;
  bool send_body = true;
  for (int hop = 0;; ++hop) {
    auto r = one_hop(request, method, url, send_body);
    if (!r) return r;
    auto& resp = r.value();
    auto location = resp.header("Location");
    if (request.max_redirects <= 0 || resp.status < 300 || resp.status >= 400 || !location) {
      return r;
    }
    if (hop >= request.max_redirects) return err("too many redirects");
    // Location may be relative; it is resolved against the address just asked, not the first one.
    auto next = resolve(url, *location);
    if (!next) return err("redirect refused: " + url::for_log(*location));
    if (request.allow_redirect && !request.allow_redirect(*next)) {
      return err("redirect refused: " + url::for_log(*next));
    }
    // A POST answered with 301 or 302 goes on as a GET without its body. 307 and 308 fall through
    // and repeat the same method and body.
    if (resp.status == 303 || ((resp.status == 301 || resp.status == 302) && method == "POST")) {
      method = "GET";
      send_body = false;
    }
    url = *next;
  }
}

// Works byte by byte, so a character of several UTF-8 bytes becomes several escapes. The high four
// bits pick the first digit: '/' is 0x2F and gives "%2F".
std::string encode_component(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char ch : text) {
    if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
      out.push_back(static_cast<char>(ch));
    } else {
      out.push_back('%');
      out.push_back(hex[ch >> 4]);
      out.push_back(hex[ch & 15]);
    }
  }
  return out;
}

// Reads "+" as a blank, as forms write it: "%41+b" gives "A b". A "%" without two hex digits after
// it is kept as it stands, so bad input never fails.
std::string decode_component(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else if (text[i] == '+') {
      out.push_back(' ');
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string form_encode(const Headers& fields) {
  std::string out;
  for (const auto& [k, v] : fields) {
    // Testing out is enough to place the separator, since even an empty name and value leave "="
    // behind.
    if (!out.empty()) out.push_back('&');
    out += encode_component(k);
    out.push_back('=');
    out += encode_component(v);
  }
  return out;
}

// Setting a URL on a handle that already holds one resolves it against the first: "c" against path
// "/a/b" gives "/a/c", and an absolute reference replaces the base. None when either text is
// refused.
std::optional<std::string> resolve(std::string_view base, std::string_view reference) {
  CURLU* u = curl_url();
  if (!u) return std::nullopt;
  std::optional<std::string> out;
  if (curl_url_set(u, CURLUPART_URL, std::string(base).c_str(), 0) == CURLUE_OK &&
      curl_url_set(u, CURLUPART_URL, std::string(reference).c_str(), 0) == CURLUE_OK) {
    char* full = nullptr;
    if (curl_url_get(u, CURLUPART_URL, &full, 0) == CURLUE_OK) {
      out = full;
      curl_free(full);
    }
  }
  curl_url_cleanup(u);
  return out;
}

namespace {
// An address that does not parse and a part that is absent both give an empty text. The result is
// lower-cased whatever the part, so do not use this for paths or queries, where case matters.
std::string url_part(std::string_view url, CURLUPart part) {
  CURLU* u = curl_url();
  std::string out;
  if (u && curl_url_set(u, CURLUPART_URL, std::string(url).c_str(), 0) == CURLUE_OK) {
    char* p = nullptr;
    if (curl_url_get(u, part, &p, 0) == CURLUE_OK && p) {
      out = p;
      curl_free(p);
    }
  }
  if (u) curl_url_cleanup(u);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return out;
}
}  // namespace

std::string host_of(std::string_view url) { return url_part(url, CURLUPART_HOST); }
std::string scheme_of(std::string_view url) { return url_part(url, CURLUPART_SCHEME); }

std::string origin_of(std::string_view url) {
  std::string scheme = scheme_of(url);
  std::string host = host_of(url);
  if (scheme.empty() || host.empty()) return "";
  // Only a port written in the address is returned; the scheme's default is not filled in.
  std::string port = url_part(url, CURLUPART_PORT);
  return scheme + "://" + host + (port.empty() ? "" : ":" + port);
}

// The dot test keeps whole labels together: "a.ex.org" lies within "ex.org" because position 8 - 6
// - 1 = 1 holds a dot, while "badex.org" has a 'd' there and fails. The size test before it keeps
// that subtraction from wrapping below zero.
bool host_within(std::string_view host, std::string_view domain) {
  if (domain.empty() || host.empty()) return false;
  if (iequals(host, domain)) return true;
  return host.size() > domain.size() + 1 && host[host.size() - domain.size() - 1] == '.' &&
         iequals(host.substr(host.size() - domain.size()), domain);
}

}  // namespace velmora::http

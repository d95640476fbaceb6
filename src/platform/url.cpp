/*
 * Splits an absolute address into its parts, normalises them and puts them together again. parse
 * cleans the text, takes the scheme and then chooses a path: libcurl and libidn2 for addresses
 * with an authority, a plain split at "#" and "?" for the rest. Both paths percent-encode path,
 * query and fragment on the way into Url, so text() only has to join strings. The web-address
 * check and the log form both start from parse, and so judge and show the normalised address, not
 * the raw input.
 */
#include "platform/url.h"

#include <curl/curl.h>
#include <idn2.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>

namespace velmora::url {
namespace {

constexpr const char* kEmptyHost = "empty host";
constexpr const char* kBadIdn = "invalid international domain name";
constexpr const char* kBadPort = "invalid port number";
constexpr const char* kBadIpv4 = "invalid IPv4 address";
constexpr const char* kBadIpv6 = "invalid IPv6 address";
constexpr const char* kBadDomainCharacter = "invalid domain character";
constexpr const char* kRelative = "relative URL without a base";
constexpr const char* kTooLong = "URLs more than 4 GB are not supported";

// Schemes whose addresses always have an authority, however many slashes follow.
constexpr std::array<std::string_view, 5> kSpecial = {"http", "https", "ws", "wss", "ftp"};

// The comparison is exact, so the scheme must already be in lower case, as scheme_of returns it.
bool is_special(std::string_view scheme) {
  return std::find(kSpecial.begin(), kSpecial.end(), scheme) != kSpecial.end();
}

// The unsigned parameter matters: as a signed char, a byte of 0x80 or more would be negative and
// be trimmed like a control character.
bool is_c0_or_space(unsigned char c) { return c <= 0x20; }

// What a browser drops before reading: C0 controls and spaces at both ends, tabs and
// line breaks anywhere.
std::string cleaned(std::string_view text) {
  while (!text.empty() && is_c0_or_space(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && is_c0_or_space(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  // This happens before the scheme is looked for, so "ht", a tab and "tp:" still read as "http:".
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

// The scheme ("" when the text does not start with one) in lower case.
std::string scheme_of(std::string_view text) {
  // A colon alone is not enough: in "a/b:c" the slash before it cannot be part of a scheme, so the
  // result is empty and parse reports a relative address.
  auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
    return {};
  std::string scheme;
  for (char c : text.substr(0, colon)) {
    auto u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return {};
    scheme.push_back(static_cast<char>(std::tolower(u)));
  }
  return scheme;
}

// Selects how much encoded() escapes. Path escapes the most; Opaque escapes only control
// characters and bytes from 0x7F up, so a space in it stays.
enum class Part { Path, Query, Fragment, Opaque };

// Works byte by byte, so "é" (C3 A9) becomes "%C3%A9". A "%" is never escaped itself; otherwise an
// existing "%20" would turn into "%2520".
std::string encoded(std::string_view raw, Part part) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (char ch : raw) {
    auto c = static_cast<unsigned char>(ch);
    bool encode = c < 0x20 || c >= 0x7F;
    if (part != Part::Opaque) encode = encode || c == ' ' || c == '"' || c == '<' || c == '>';
    if (part == Part::Path || part == Part::Fragment) encode = encode || c == '`';
    if (part == Part::Path) encode = encode || c == '{' || c == '}';
    if (encode) {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

// An address without an authority: "path?query#fragment".
void split_opaque(std::string_view rest, Url& u) {
  // The fragment is cut off first because a "?" after the "#" belongs to it: "about:a#b?c" has the
  // path "a", the fragment "b?c" and no query.
  auto hash = rest.find('#');
  if (hash != std::string_view::npos) {
    u.fragment = encoded(rest.substr(hash + 1), Part::Fragment);
    rest = rest.substr(0, hash);
  }
  auto question = rest.find('?');
  if (question != std::string_view::npos) {
    u.query = encoded(rest.substr(question + 1), Part::Query);
    rest = rest.substr(0, question);
  }
  u.path = encoded(rest, Part::Opaque);
}

bool digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// Unlike digits(), this accepts an empty string, which makes a bare "0x" count as a number in
// ends_in_number.
bool hex_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// A host whose last label is a number must be an IPv4 address.
bool ends_in_number(std::string_view host) {
  // One closing dot is ignored, so "a.7." is judged by "7" and not by an empty label.
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  auto dot = host.rfind('.');
  std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  if (digits(last)) return true;
  return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') && hex_digits(last.substr(2));
}

// libcurl writes every IPv4 form it understands as four decimal numbers.
bool dotted_quad(std::string_view host) {
  int parts = 0;
  while (true) {
    auto dot = host.find('.');
    std::string_view part = host.substr(0, dot);
    if (part.size() > 3 || !digits(part) || std::stoi(std::string(part)) > 255)
      return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  return parts == 4;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// A label in its ASCII form ("xn--" and Punycode) stands for an international one and
// must decode to a valid name, as a browser checks it.
bool has_ascii_form_label(const std::string& lowered) {
  std::size_t start = 0;
  while (true) {
    // Needs lower-case input. For "a.xn--b" the comparison runs at 0 and then at 2, so labels
    // after the first are found too.
    if (lowered.compare(start, 4, "xn--") == 0) return true;
    auto dot = lowered.find('.', start);
    if (dot == std::string::npos) return false;
    start = dot + 1;
  }
}

Result<std::string> ascii_host(const std::string& host) {
  bool international = std::any_of(host.begin(), host.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  // Plain ASCII names and bracketed IPv6 addresses leave here, lowered but never handed to
  // libidn2.
  if (!international && !has_ascii_form_label(lower(host))) return lower(host);
  char* out = nullptr;
  // The input is normalised to NFC, and nontransitional processing keeps letters such as "ß"
  // distinct: "faß.de" becomes "xn--fa-hia.de", not "fass.de". The result is allocated by libidn2
  // and must go back through idn2_free once copied.
  int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(host.c_str()), reinterpret_cast<uint8_t**>(&out),
                          IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
  if (rc != IDN2_OK || !out) return err(kBadIdn);
  std::string ascii = lower(out);
  idn2_free(out);
  return ascii;
}

// Owns the libcurl handle, so each early return in with_authority releases it. The handle is null
// when allocation failed and must be checked before use.
struct CurlUrl {
  CURLU* handle = curl_url();
  ~CurlUrl() { curl_url_cleanup(handle); }
  // Copies the part and frees libcurl's string. An absent part and a failed call both give
  // nullopt.
  std::optional<std::string> get(CURLUPart part, unsigned flags = 0) const {
    char* value = nullptr;
    if (curl_url_get(handle, part, &value, flags) != CURLUE_OK || !value) return std::nullopt;
    std::string out(value);
    curl_free(value);
    return out;
  }
};

std::string error_text(CURLUcode rc) {
  switch (rc) {
    case CURLUE_NO_HOST:
      return kEmptyHost;
    case CURLUE_BAD_PORT_NUMBER:
      return kBadPort;
    case CURLUE_BAD_IPV6:
      return kBadIpv6;
    case CURLUE_BAD_HOSTNAME:
      return kBadDomainCharacter;
    case CURLUE_LACKS_IDN:
      return kBadIdn;
    default:
      return curl_url_strerror(rc);
  }
}

Result<Url> with_authority(const std::string& scheme, const std::string& text) {
  CurlUrl u;
  if (!u.handle) return err(curl_url_strerror(CURLUE_OUT_OF_MEMORY));
  CURLUcode rc = curl_url_set(u.handle, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE);
  if (rc != CURLUE_OK) return err(error_text(rc));
  Url out;
  out.scheme = scheme;
  // A missing host becomes an empty string, which passes through ascii_host unchanged and is
  // judged below by scheme.
  auto host = ascii_host(u.get(CURLUPART_HOST).value_or(""));
  if (!host) return err(host.error());
  out.host = *host;
  // Web addresses need a host; "file:///path" has none.
  if (out.host.empty() && is_special(scheme)) return err(kEmptyHost);
  // This runs after libcurl has rewritten the IPv4 forms it knows. What still ends in a number
  // without being four decimal parts, such as "foo.7", is refused.
  if (!out.host.empty() && out.host.front() != '[' && ends_in_number(out.host) && !dotted_quad(out.host))
    return err(kBadIpv4);
  if (auto user = u.get(CURLUPART_USER)) {
    out.userinfo = *user;
    if (auto password = u.get(CURLUPART_PASSWORD)) out.userinfo += ":" + *password;
  }
  if (auto port = u.get(CURLUPART_PORT, CURLU_NO_DEFAULT_PORT))
    out.port = static_cast<std::uint16_t>(std::stoul(*port));
  out.path = encoded(u.get(CURLUPART_PATH).value_or("/"), Part::Path);
  if (auto query = u.get(CURLUPART_QUERY)) out.query = encoded(*query, Part::Query);
  if (auto fragment = u.get(CURLUPART_FRAGMENT)) out.fragment = encoded(*fragment, Part::Fragment);
  return out;
}

}  // namespace

std::string Url::text() const {
  std::string out = scheme + ":";
  if (!opaque) {
    out += "//";
    if (!userinfo.empty()) out += userinfo + "@";
    out += host;
    if (port) out += ":" + std::to_string(*port);
  }
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

bool Url::is_web() const { return (scheme == "http" || scheme == "https") && !opaque && !host.empty(); }

Result<Url> parse(std::string_view text) {
  // Tested on the raw input, before cleaned() makes a copy of it.
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) return err(kTooLong);
  std::string input = cleaned(text);
  std::string scheme = scheme_of(input);
  if (scheme.empty()) return err(kRelative);
  // scheme_of changes only the case, so its length also fits the original spelling in input; the
  // extra 1 skips the colon.
  std::string_view rest = std::string_view(input).substr(scheme.size() + 1);
  if (is_special(scheme)) {
    // "http:host", "http:/host" and "http:\\host" all mean "http://host".
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
    return with_authority(scheme, scheme + "://" + std::string(rest));
  }
  // Other schemes have an authority only when "//" follows directly. Without it, "data:,a?b" is
  // opaque, with the path ",a" and the query "b".
  if (rest.substr(0, 2) == "//") return with_authority(scheme, input);
  Url out;
  out.scheme = scheme;
  out.opaque = true;
  split_opaque(rest, out);
  return out;
}

bool is_web_address(std::string_view text) {
  auto parsed = parse(text);
  return parsed && parsed->is_web();
}

std::string for_log(std::string_view text) {
  auto parsed = parse(text);
  // The raw text is not repeated here, since without a parse its secret parts cannot be told from
  // the others.
  if (!parsed) return "(无法解析的地址)";
  const Url& u = *parsed;
  std::string out = u.scheme + ":";
  if (u.opaque) {
    // Only "about:" paths are plain names; a script or a data address is shown as "…".
    if (u.scheme == "about") {
      out += u.path;
    } else if (!u.path.empty()) {
      out += "…";
    }
  } else {
    out += "//" + u.host;
    if (u.port) out += ":" + std::to_string(*u.port);
    out += u.path;
  }
  if (u.query) out += "?…";
  if (u.fragment) out += "#…";
  return out;
}

}  // namespace velmora::url

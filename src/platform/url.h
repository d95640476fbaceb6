// Absolute addresses read the way a browser reads them, with the parser's own error
// texts: "empty host", "invalid international domain name", "invalid port number",
// "invalid IPv4 address", "invalid IPv6 address", "invalid domain character",
// "relative URL without a base", "URLs more than 4 GB are not supported".
// libcurl's URL API splits the address; international host names go through libidn2.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace velmora::url {

struct Url {
  std::string scheme;  // lower case
  // Empty for an address without an authority ("about:blank", "data:…"). Otherwise
  // lower case, an international name in its ASCII form, an IPv6 address in brackets.
  std::string host;
  std::string userinfo;              // "user" or "user:password", as given
  std::optional<std::uint16_t> port;  // absent: the scheme's default
  std::string path;                   // fully encoded
  std::optional<std::string> query;     // without its "?", fully encoded
  std::optional<std::string> fragment;  // without its "#", fully encoded
  bool opaque = false;                  // no authority: the path is all there is

  // The whole address, fully encoded.
  std::string text() const;
  // http or https with a host: what a browser window may show.
  bool is_web() const;
};

Result<Url> parse(std::string_view text);

// The one rule for an address the program frames, opens or stores as a wallpaper:
// an http or https address with a host. javascript:, data:, file:, blob: and every
// other scheme are not.
bool is_web_address(std::string_view text);

// An address as a log line shows it: scheme, host, port and path; a query stands as
// "?…", a fragment as "#…", and credentials are left out (login redirects carry
// session values). What does not parse shows as "(无法解析的地址)".
std::string for_log(std::string_view text);

}  // namespace velmora::url

/*
 * Builds and sorts addresses as plain text, without parsing them in full. Two helpers carry the
 * rest: scheme_of tells whether a text has a scheme and which, and starts_with_origin whether it
 * lies under a given origin. launch_url and launch_target are a pair, the one wrapping an outside
 * address in the launch page's query, the other unwrapping and checking it. page_may_navigate uses
 * both helpers to decide on a navigation.
 */
#include "framework/urls.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/http.h"

namespace velmora::fw {
namespace {

std::string scheme_of(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme(url.substr(0, colon));
  bool valid = std::isalpha(static_cast<unsigned char>(scheme[0])) &&
               std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
                 return std::isalnum(c) || c == '+' || c == '-' || c == '.';
               });
  if (!valid) return {};
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme;
}

// Only the url's letters are lowered, so origin has to be in lower case already.
bool starts_with_origin(std::string_view url, std::string_view origin) {
  if (url.size() < origin.size()) return false;
  for (std::size_t i = 0; i < origin.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != origin[i]) return false;
  }
  return url.size() == origin.size() || url[origin.size()] == '/' || url[origin.size()] == '?' ||
         url[origin.size()] == '#';
}

}  // namespace

std::string page_url(std::string_view url) {
  if (!scheme_of(url).empty()) return std::string(url);
  while (!url.empty() && url.front() == '/') url.remove_prefix(1);
  // Leading slashes are gone by now, so "/control/index.html" and "control/index.html" give the
  // same address.
  return std::string(kOrigin) + "/" + std::string(url);
}

bool is_own_origin(std::string_view url) { return starts_with_origin(url, kOrigin); }

std::string asset_url(std::string_view file_path) {
  return std::string(kAssetOrigin) + "/" + http::encode_component(file_path);
}

bool is_launch_page(std::string_view url) { return starts_with_origin(url, kLaunchOrigin); }

std::string launch_url(std::string_view target) {
  // launch_target cuts at the first '#', so one that belongs to the target must be encoded here.
  return std::string(kLaunchOrigin) + "/?to=" + http::encode_component(target);
}

std::optional<std::string> launch_target(std::string_view url) {
  const std::string prefix = std::string(kLaunchOrigin) + "/?to=";
  // Compared exactly, letter case included, unlike is_launch_page: only the form that launch_url
  // builds is taken apart.
  if (url.substr(0, prefix.size()) != prefix) return std::nullopt;
  // The engine gives a redirect target the fragment of the address it left.
  std::string_view encoded = url.substr(prefix.size());
  encoded = encoded.substr(0, encoded.find('#'));
  std::string target = http::decode_component(encoded);
  // Tested after decoding, since an encoded space or line break shows only then. An empty target
  // passes here but fails on its scheme.
  bool printable = std::all_of(target.begin(), target.end(), [](unsigned char c) { return c > 0x20 && c < 0x7f; });
  std::string scheme = scheme_of(target);
  if (!printable || (scheme != "http" && scheme != "https")) return std::nullopt;
  return target;
}

bool is_refused_navigation(std::string_view url) { return starts_with_origin(url, kRefusedOrigin); }

std::string shown_address(std::string_view url) {
  constexpr std::size_t kShown = 1024;
  if (url.size() <= kShown) return std::string(url);
  // Counted in bytes: 1024 come back unchanged, 1025 become the first 1024 and the dots, 1027 in
  // all.
  return std::string(url.substr(0, kShown)) + "...";
}

bool page_may_navigate(std::string_view from, std::string_view to) {
  std::string scheme = scheme_of(to);
  // The engine hands an address of any scheme it does not show itself to the desktop's
  // opener, which starts whatever program claims the scheme: no page does that.
  static constexpr std::array<std::string_view, 10> kShown = {
      "http", "https", "about", "data", "blob", "file", "filesystem", "javascript", kScheme, kAssetScheme};
  // This comes before the test for our own origin, so it binds our pages too. A text without a
  // scheme passes.
  if (!scheme.empty() && std::find(kShown.begin(), kShown.end(), scheme) == kShown.end()) return false;
  if (is_own_origin(from)) return true;
  return scheme != kScheme && scheme != kAssetScheme && scheme != "file" &&
         scheme != "javascript";
}

}  // namespace velmora::fw

// Addresses of our own pages and local files, and which navigations a page may make.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::fw {

inline constexpr std::string_view kScheme = "velmora";
inline constexpr std::string_view kOrigin = "velmora://localhost";
inline constexpr std::string_view kAssetScheme = "asset";
inline constexpr std::string_view kAssetOrigin = "asset://localhost";

// A window's page: a path inside the embedded front-end ("control/index.html")
// becomes "velmora://localhost/control/index.html"; an address with a scheme is
// kept as it is.
std::string page_url(std::string_view url);

// Whether the address belongs to our own origin (the embedded pages).
bool is_own_origin(std::string_view url);

// The asset-scheme address of a local file: the whole path encoded as one URI
// component behind the asset origin.
std::string asset_url(std::string_view file_path);

// The launch page: every navigation of a page of ours to an outside address passes through
// it (request_guard.cpp says why), so that what the outside page and its server do next
// comes from an origin that is not ours.
inline constexpr std::string_view kLaunchOrigin = "velmora://launch";

bool is_launch_page(std::string_view url);

// The launch-page address that goes on to `target`, an address as the engine writes it.
std::string launch_url(std::string_view target);

// The address a launch-page address goes on to: an http(s) address in the engine's fully
// encoded form, or nothing for any other text.
std::optional<std::string> launch_target(std::string_view url);

// Where the program sends a navigation it refuses before anything is sent: the window
// refuses to go there, so the frame stays on the document it shows.
inline constexpr std::string_view kRefusedOrigin = "velmora://refused";
bool is_refused_navigation(std::string_view url);

// An address an outside site chose, for a log line: as many characters of it as say where it
// pointed (1024), and "..." when there were more.
std::string shown_address(std::string_view url);

// Whether a page showing `from` may navigate a frame to `to`. No page may go to a
// scheme the engine does not show itself (mailto:, steam:, …: the engine would hand
// it to the desktop's opener). Outside pages may not reach our own scheme, the asset
// scheme, file: or javascript: either.
bool page_may_navigate(std::string_view from, std::string_view to);

}  // namespace velmora::fw

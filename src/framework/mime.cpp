/*
 * Finds a content type by cutting the extension off a path's last component, lowering its case and
 * comparing it with a fixed table. The file itself is never opened, so the answer rests on the
 * name alone.
 */
#include "framework/mime.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace velmora::fw {

std::string mime_for_path(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kTypes{{
      {"html", "text/html"},
      {"htm", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"ico", "image/vnd.microsoft.icon"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"json", "application/json"},
      {"wasm", "application/wasm"},
      {"mp4", "video/mp4"},
      {"m4v", "video/mp4"},
      {"webm", "video/webm"},
      {"mkv", "video/x-matroska"},
      {"mov", "video/quicktime"},
      {"ogv", "video/ogg"},
      {"flv", "video/x-flv"},
      {"mp3", "audio/mpeg"},
      {"wav", "audio/wav"},
      {"m4a", "audio/mp4"},
  }};
  // The directory part goes first, so the dot in "v1.2/readme" is not taken for the start of an
  // extension.
  auto slash = path.find_last_of('/');
  auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  // Only the text after the last dot counts: "a.tar.PNG" gives "png", ".html" gives "html", and
  // "name." gives an empty extension that matches no row.
  std::string ext(name.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [known, type] : kTypes) {
    if (known == ext) return std::string(type);
  }
  return "application/octet-stream";
}

}  // namespace velmora::fw

// The application context the framework is built from: product identity, the
// embedded front-end, the default window icon and the capability that grants the
// framework's built-in operations. Built once at start, immutable afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::fw {

// One file of the embedded front-end: its "/path" key and one raw brotli stream.
struct EmbeddedFile {
  std::string_view path;
  const std::uint8_t* data;
  std::size_t size;
};

struct ServedAsset {
  std::string path;  // the key that matched
  std::string mime;
  std::string bytes;
};

class AssetSet {
 public:
  AssetSet() = default;
  AssetSet(std::span<const EmbeddedFile> files, std::vector<std::string> script_hashes);
  // The decompressed bytes of the file whose key equals path exactly.
  std::optional<std::string> get(std::string_view path) const;
  // What the scheme handler serves for a request path: query and fragment stripped,
  // then the ".html", "/index.html" and "index.html" fallbacks. Error text on a miss:
  // "asset not found: <path>".
  struct Miss {
    std::string error;
  };
  std::optional<ServedAsset> serve(std::string_view request_path, Miss* miss = nullptr) const;
  const std::vector<std::string>& script_hashes() const { return script_hashes_; }
  std::vector<std::string> paths() const;

 private:
  std::span<const EmbeddedFile> files_;
  std::vector<std::string> script_hashes_;
};

struct Icon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

struct ProductConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// The one capability: which windows may call which built-in operations, for pages
// of our own origin only.
struct Capability {
  std::string identifier;
  std::set<std::string> windows;
  std::set<std::string> granted;  // built-in operation names
  bool allows(std::string_view window_label, std::string_view op, bool local_origin) const {
    return local_origin && windows.count(std::string(window_label)) &&
           granted.count(std::string(op));
  }
};

struct AppContext {
  ProductConfig product;
  PackageInfo package;
  AssetSet assets;
  Icon default_icon;
  Capability capability;
};

}  // namespace velmora::fw

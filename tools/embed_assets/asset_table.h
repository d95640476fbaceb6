// The embedded front-end table as the build sees it: every page file of a folder,
// compressed, keyed by "/relative/path", with the hashes of its scripts.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace velmora::tools {

struct TableEntry {
  std::string key;         // "/control/index.html": forward slashes, leading "/"
  std::string compressed;  // one raw brotli stream of the file's bytes
};

// A second address of a file of the table: the same bytes under another key.
struct Alias {
  std::string key;     // the address it is also served at, "/clock/x.js"
  std::string target;  // the key of the file in the folder, "/vendor/lib/x.js"
};

struct AssetTable {
  std::vector<TableEntry> files;           // sorted by key, aliases among them
  std::vector<std::string> script_hashes;  // one per ".js" key, in key order
};

// Whether a file (path relative to the front-end folder) belongs in the table:
// build files, native glue and npm's own files stay out.
bool belongs_in_table(const std::filesystem::path& relative);

// "'sha256-<base64>'" of the text with every CR LF read as LF.
std::string script_hash(std::string_view text);

// One raw brotli stream at the highest quality and the default window.
Result<std::string> compress(std::string_view bytes);

// The second addresses the pinned-library list names: every entry of
// tools/vendor/files.json with an "also" (a path below the front-end folder) gives
// its copy "vendor/<to>" that address too.
Result<std::vector<Alias>> read_library_aliases(const std::filesystem::path& list);

// An alias whose key is a file of the folder, or whose target is not, is an error.
Result<AssetTable> build_asset_table(const std::filesystem::path& root,
                                     const std::vector<Alias>& aliases = {});

// C++ source defining, inside namespace `ns`, with one array per distinct stream
// (an alias costs no second copy),
//   std::span<const velmora::fw::EmbeddedFile> embedded_files();
//   std::vector<std::string> script_hashes();
std::string render_table_source(const AssetTable& table, std::string_view ns);

}  // namespace velmora::tools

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

struct AssetTable {
  std::vector<TableEntry> files;           // sorted by key
  std::vector<std::string> script_hashes;  // one per ".js" file, in key order
};

// Whether a file (path relative to the front-end folder) belongs in the table:
// build files, native glue and npm's own files stay out.
bool belongs_in_table(const std::filesystem::path& relative);

// "'sha256-<base64>'" of the text with every CR LF read as LF.
std::string script_hash(std::string_view text);

// One raw brotli stream at the highest quality and the default window.
Result<std::string> compress(std::string_view bytes);

Result<AssetTable> build_asset_table(const std::filesystem::path& root);

// C++ source defining, inside namespace `ns`,
//   std::span<const velmora::fw::EmbeddedFile> embedded_files();
//   std::vector<std::string> script_hashes();
std::string render_table_source(const AssetTable& table, std::string_view ns);

}  // namespace velmora::tools

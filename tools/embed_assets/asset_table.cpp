#include "embed_assets/asset_table.h"

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <system_error>

#include "common/generated_source.h"

namespace velmora::tools {

namespace fs = std::filesystem;

bool belongs_in_table(const fs::path& relative) {
  for (const fs::path& part : relative) {
    if (part == "node_modules") return false;
  }
  const fs::path name = relative.filename();
  if (name == "CMakeLists.txt" || name == "package.json" || name == "package-lock.json") {
    return false;
  }
  const fs::path ext = relative.extension();
  return ext != ".cpp" && ext != ".h";
}

std::string script_hash(std::string_view text) {
  std::string normalized;
  normalized.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only the pair becomes LF; a lone CR is part of the text.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    normalized += text[i];
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  EVP_Digest(normalized.data(), normalized.size(), digest, &digest_size, EVP_sha256(), nullptr);
  unsigned char encoded[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  const int encoded_size = EVP_EncodeBlock(encoded, digest, static_cast<int>(digest_size));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(encoded), encoded_size) + "'";
}

Result<std::string> compress(std::string_view bytes) {
  std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
  if (size == 0) return err("too large to compress");
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                             &size, reinterpret_cast<std::uint8_t*>(out.data()))) {
    return err("brotli compression failed");
  }
  out.resize(size);
  return out;
}

Result<AssetTable> build_asset_table(const fs::path& root) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return err("not a folder: " + root.string());

  std::vector<fs::path> found;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code kind;
    if (it->is_directory(kind) && it->path().filename() == "node_modules") {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file(kind)) continue;
    const fs::path relative = it->path().lexically_relative(root);
    if (belongs_in_table(relative)) found.push_back(relative);
  }
  if (ec) return err("cannot walk " + root.string() + ": " + ec.message());

  // Keys, and with them the script hashes, in path order whatever order the walk took.
  std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
    return a.generic_string() < b.generic_string();
  });

  AssetTable table;
  for (const fs::path& relative : found) {
    auto bytes = read_file(root / relative);
    if (!bytes) return err(bytes.error());
    auto packed = compress(*bytes);
    if (!packed) return err(packed.error() + ": " + relative.string());
    table.files.push_back({"/" + relative.generic_string(), std::move(*packed)});
    if (relative.extension() == ".js") table.script_hashes.push_back(script_hash(*bytes));
  }
  return table;
}

std::string render_table_source(const AssetTable& table, std::string_view ns) {
  std::string out =
      "// Generated at build time by embed_assets; edit the front-end files instead.\n"
      "#include <cstdint>\n#include <span>\n#include <string>\n#include <vector>\n\n"
      "#include \"framework/context.h\"\n\n";
  out += "namespace " + std::string(ns) + " {\n";
  if (!table.files.empty()) {
    out += "namespace {\n\n";
    for (std::size_t i = 0; i < table.files.size(); ++i) {
      out += "const std::uint8_t file_" + std::to_string(i) + "[] = {\n" +
             byte_list(table.files[i].compressed) + "};\n\n";
    }
    out += "const velmora::fw::EmbeddedFile files[] = {\n";
    for (std::size_t i = 0; i < table.files.size(); ++i) {
      const std::string index = std::to_string(i);
      out += "    {" + string_literal(table.files[i].key) + ", file_" + index + ", sizeof file_" +
             index + "},\n";
    }
    out += "};\n\n}  // namespace\n\n";
    out += "std::span<const velmora::fw::EmbeddedFile> embedded_files() { return files; }\n\n";
  } else {
    out += "\nstd::span<const velmora::fw::EmbeddedFile> embedded_files() { return {}; }\n\n";
  }
  out += "std::vector<std::string> script_hashes() {\n  return {\n";
  for (const std::string& hash : table.script_hashes)
    out += "      " + string_literal(hash) + ",\n";
  out += "  };\n}\n\n}  // namespace " + std::string(ns) + "\n";
  return out;
}

}  // namespace velmora::tools

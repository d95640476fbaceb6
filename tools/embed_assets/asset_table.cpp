/*
 * Turns a folder of front-end files into C++ source that embeds them compressed. build_asset_table
 * walks the folder, filters, compresses and hashes, then adds the aliases as copies of finished
 * entries; render_table_source prints the result. Entries pass through a map keyed by address, so
 * the output order follows the keys and not the order in which the file system lists files. A
 * failure on the way returns an error instead of a partial table.
 */
#include "embed_assets/asset_table.h"

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <map>
#include <system_error>

#include "common/generated_source.h"
#include "platform/json.h"

namespace velmora::tools {

namespace fs = std::filesystem;

// A list of exclusions: a file of a kind not named here is embedded. Names and extensions are
// compared exactly, at any depth of the folder.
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

// The result has the form of a hash source in a Content-Security-Policy, single quotes included. A
// CR is dropped only right before an LF, so CR CR LF becomes CR LF.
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
  // Base64 takes 4 characters for every 3 bytes begun, plus the terminating NUL that
  // EVP_EncodeBlock writes but does not count: the 32 bytes of SHA-256 give 44 characters.
  unsigned char encoded[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  const int encoded_size = EVP_EncodeBlock(encoded, digest, static_cast<int>(digest_size));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(encoded), encoded_size) + "'";
}

Result<std::string> compress(std::string_view bytes) {
  // Goes in as the room available and comes back as the length used, hence the resize at the end.
  // Zero means the bound does not fit in a size_t.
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

Result<AssetTable> build_asset_table(const fs::path& root, const std::vector<Alias>& aliases) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return err("not a folder: " + root.string());

  std::vector<fs::path> found;
  // A failed step ends the loop just as the last entry does, so ec is looked at again afterwards
  // to tell a broken walk from a finished one.
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Kept apart from ec so that one entry whose type cannot be read is skipped without ending the
    // walk.
    std::error_code kind;
    if (it->is_directory(kind) && it->path().filename() == "node_modules") {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file(kind)) continue;
    // Taken relative to root, so a node_modules folder above root does not shut everything out.
    const fs::path relative = it->path().lexically_relative(root);
    if (belongs_in_table(relative)) found.push_back(relative);
  }
  if (ec) return err("cannot walk " + root.string() + ": " + ec.message());

  struct Entry {
    TableEntry file;
    std::string hash;  // scripts only
  };
  std::map<std::string, Entry> entries;  // keys, and with them the hashes, in path order
  for (const fs::path& relative : found) {
    auto bytes = read_file(root / relative);
    if (!bytes) return err(bytes.error());
    auto packed = compress(*bytes);
    if (!packed) return err(packed.error() + ": " + relative.string());
    std::string key = "/" + relative.generic_string();
    // Hashed from the file's own text, not from the compressed stream.
    std::string hash = relative.extension() == ".js" ? script_hash(*bytes) : std::string();
    entries[key] = {{key, std::move(*packed)}, std::move(hash)};
  }
  for (const Alias& alias : aliases) {
    // Aliases join the same map as they are added, so a key given to two aliases is refused as
    // well.
    if (entries.count(alias.key)) return err("alias " + alias.key + " is a file of the folder");
    auto target = entries.find(alias.target);
    if (target == entries.end()) return err("alias " + alias.key + ": no file " + alias.target);
    // A full copy, stream included: the equal bytes are what lets render_table_source share one
    // array.
    Entry copy = target->second;
    copy.file.key = alias.key;
    // The hash goes by the address: a script under a name that is not ".js" has none.
    if (!alias.key.ends_with(".js")) copy.hash.clear();
    entries[alias.key] = std::move(copy);
  }

  AssetTable table;
  for (auto& [key, entry] : entries) {
    if (!entry.hash.empty()) table.script_hashes.push_back(std::move(entry.hash));
    table.files.push_back(std::move(entry.file));
  }
  return table;
}

Result<std::vector<Alias>> read_library_aliases(const fs::path& list) {
  auto text = read_file(list);
  if (!text) return err(text.error());
  std::vector<Alias> aliases;
  try {
    // With "to" as "lib/x.js" and "also" as "clock/x.js", the alias is "/clock/x.js" for
    // "/vendor/lib/x.js". An entry with "also" but no "to" throws in at() and becomes an error
    // below.
    for (const Json& item : Json::parse(*text)) {
      if (!item.contains("also")) continue;
      aliases.push_back({"/" + item.at("also").get<std::string>(),
                         "/vendor/" + item.at("to").get<std::string>()});
    }
  } catch (const Json::exception& e) {
    return err(list.string() + ": " + e.what());
  }
  return aliases;
}

std::string render_table_source(const AssetTable& table, std::string_view ns) {
  std::string out =
      "// Generated at build time by embed_assets; edit the front-end files instead.\n"
      "#include <cstdint>\n#include <span>\n#include <string>\n#include <vector>\n\n"
      "#include \"framework/context.h\"\n\n";
  out += "namespace " + std::string(ns) + " {\n";
  // C++ has no arrays of length zero, so an empty table gets a function that returns an empty
  // span.
  if (!table.files.empty()) {
    out += "namespace {\n\n";
    std::map<std::string_view, std::string> arrays;  // stream -> its array's name
    for (const TableEntry& file : table.files) {
      // The number is taken before the insertion and grows only with new streams: files A, B and
      // an alias of A use file_0, file_1 and file_0. Two files with equal content share an array
      // too. The map's keys are views into the table, which outlives it.
      auto [it, added] = arrays.try_emplace(file.compressed, "file_" + std::to_string(arrays.size()));
      if (added) out += "const std::uint8_t " + it->second + "[] = {\n" + byte_list(file.compressed) + "};\n\n";
    }
    out += "const velmora::fw::EmbeddedFile files[] = {\n";
    for (const TableEntry& file : table.files) {
      const std::string& array = arrays.at(file.compressed);
      out += "    {" + string_literal(file.key) + ", " + array + ", sizeof " + array + "},\n";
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

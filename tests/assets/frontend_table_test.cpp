// The table built from frontend/ holds exactly its page files, each decoding to the
// file's bytes, with a hash for every script.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "assets/table_check.h"
#include "frontend_assets.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

const fs::path kFrontend = VELMORA_FRONTEND_DIR;

// The second addresses of the pinned-library list: alias key -> the copy's key.
std::map<std::string, std::string> library_aliases() {
  std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/tools/vendor/files.json");
  std::map<std::string, std::string> aliases;
  for (const auto& item : nlohmann::json::parse(in)) {
    if (item.contains("also")) aliases["/" + item["also"].get<std::string>()] = "/vendor/" + item["to"].get<std::string>();
  }
  return aliases;
}

// What the folder holds apart from the build's own files, and the aliases.
std::vector<std::string> page_files() {
  std::vector<std::string> keys;
  for (const auto& entry : fs::recursive_directory_iterator(kFrontend)) {
    if (!entry.is_regular_file()) continue;
    const std::string rel = entry.path().lexically_relative(kFrontend).generic_string();
    const std::string name = entry.path().filename().string();
    const std::string ext = entry.path().extension().string();
    if (("/" + rel).find("/node_modules/") != std::string::npos) continue;
    if (name == "CMakeLists.txt" || name == "package.json" || name == "package-lock.json") continue;
    if (ext == ".cpp" || ext == ".h") continue;
    keys.push_back("/" + rel);
  }
  for (const auto& [alias, target] : library_aliases()) keys.push_back(alias);
  std::sort(keys.begin(), keys.end());
  return keys;
}

// The file behind a key: the key's own file, or for an alias its copy's.
fs::path source_of(const std::string& key) {
  auto aliases = library_aliases();
  auto it = aliases.find(key);
  return kFrontend / (it == aliases.end() ? key : it->second).substr(1);
}

TEST(FrontendTable, HoldsEveryPageFileInPathOrderDecodingToItsBytes) {
  std::vector<std::string> keys;
  for (const auto& file : frontend::embedded_files()) {
    keys.emplace_back(file.path);
    auto decoded = test::brotli_decode(file);
    ASSERT_TRUE(decoded) << file.path;
    EXPECT_TRUE(*decoded == test::file_bytes(source_of(keys.back()))) << file.path;
  }
  EXPECT_EQ(keys, page_files());
  EXPECT_THAT(keys, ::testing::IsSupersetOf({"/favicon.ico", "/logo.png", "/clock/flipclock.html",
                                             "/clock/reference_flipclock.js",
                                             "/clock/reference_flipclock.css"}));
  EXPECT_THAT(keys, ::testing::Not(::testing::Contains("/clock/reference_time.html")));
}

TEST(FrontendTable, HashesEveryScriptAsOpensslDoesOnItsLfText) {
  const fs::path scratch = fs::temp_directory_path() / ("lf-" + std::to_string(::getpid()) + ".js");
  std::vector<std::string> expected;
  for (const std::string& key : page_files()) {
    if (!key.ends_with(".js")) continue;
    std::string text = test::file_bytes(source_of(key));
    std::string lf;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lf += text[i];
    }
    std::ofstream(scratch, std::ios::binary) << lf;
    expected.push_back(test::openssl_script_hash(scratch));
  }
  fs::remove(scratch);
  EXPECT_EQ(frontend::script_hashes(), expected);
}

}  // namespace
}  // namespace velmora

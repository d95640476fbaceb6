// The generator run over a small fixture folder at build time, and the tool's
// behaviour when it cannot do its job.
#include "embed_assets/asset_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "assets/table_check.h"
#include "framework/context.h"
#include "platform/process.h"

namespace velmora::fixture {
std::span<const fw::EmbeddedFile> embedded_files();
std::vector<std::string> script_hashes();
}  // namespace velmora::fixture

namespace velmora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

const fs::path kFixture = VELMORA_FIXTURE_DIR;

std::vector<std::string> keys_of(std::span<const fw::EmbeddedFile> files) {
  std::vector<std::string> keys;
  for (const auto& f : files) keys.emplace_back(f.path);
  return keys;
}

TEST(FixtureTable, KeysAreSortedSlashPathsWithoutBuildAndNpmFiles) {
  EXPECT_THAT(keys_of(fixture::embedded_files()),
              ElementsAre("/empty.css", "/page.html", "/scripts/UPPER.JS", "/scripts/crlf.js",
                          "/scripts/lf.js", "/scripts/lone-cr.js", "/with space/文件.txt"));
}

TEST(FixtureTable, EveryEntryIsOneBrotliStreamOfItsFile) {
  for (const auto& file : fixture::embedded_files()) {
    auto decoded = test::brotli_decode(file);
    ASSERT_TRUE(decoded) << file.path;
    EXPECT_EQ(*decoded, test::file_bytes(kFixture / std::string(file.path.substr(1)))) << file.path;
  }
}

TEST(FixtureTable, ScriptHashesFollowPathOrderAndReadCrLfAsLf) {
  // crlf.js differs from lf.js only by its CR LF pairs; lone-cr.js keeps its lone CR.
  const std::string lf = test::openssl_script_hash(kFixture / "scripts/lf.js");
  const std::string lone_cr = test::openssl_script_hash(kFixture / "scripts/lone-cr.js");
  ASSERT_NE(lf, lone_cr);
  EXPECT_THAT(fixture::script_hashes(), ElementsAre(lf, lf, lone_cr));
}

TEST(ScriptHash, IsQuotedSha256InPaddedBase64AndJoinsOnlyCrLfPairs) {
  EXPECT_EQ(tools::script_hash(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  // "a\r\r\n" is "a\r" and a line end: one pass, the first CR stays.
  EXPECT_NE(tools::script_hash("a\r\r\n"), tools::script_hash("a\n"));
  EXPECT_EQ(tools::script_hash("a\r\n\r\n"), tools::script_hash("a\n\n"));
}

class EmbedTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("embed-tool-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  process::Output run(const fs::path& folder, const fs::path& output) {
    auto out =
        process::run({VELMORA_EMBED_ASSETS, {folder.string(), output.string(), "velmora::t"}});
    EXPECT_TRUE(out.ok());
    return out.ok() ? *out : process::Output{};
  }
  fs::path dir_;
};

TEST_F(EmbedTool, MissingFolderFailsAndLeavesThePreviousTableAlone) {
  const fs::path output = dir_ / "table.cpp";
  std::ofstream(output) << "previous";
  auto out = run(dir_ / "no-such-folder", output);
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_THAT(out.err, ::testing::HasSubstr("embed_assets: not a folder"));
  EXPECT_EQ(test::file_bytes(output), "previous");
  EXPECT_FALSE(fs::exists(dir_ / "table.cpp.partial"));
}

TEST_F(EmbedTool, UnwritableOutputFailsWithoutAPartialFile) {
  fs::create_directories(dir_ / "site");
  std::ofstream(dir_ / "site" / "a.js") << "x";
  auto out = run(dir_ / "site", dir_ / "missing-dir" / "table.cpp");
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_THAT(out.err, ::testing::HasSubstr("embed_assets: cannot create"));
  EXPECT_FALSE(fs::exists(dir_ / "missing-dir"));
}

}  // namespace
}  // namespace velmora

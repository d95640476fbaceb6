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
// Defined in the table source that the generator writes for the fixture folder, so these
// signatures must match the generated ones.
std::span<const fw::EmbeddedFile> embedded_files();
std::vector<std::string> script_hashes();
}  // namespace velmora::fixture

namespace velmora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

const fs::path kFixture = VELMORA_FIXTURE_DIR;

// Keeps the table's own order, so the ElementsAre checks below test the sorting too.
std::vector<std::string> keys_of(std::span<const fw::EmbeddedFile> files) {
  std::vector<std::string> keys;
  for (const auto& f : files) keys.emplace_back(f.path);
  return keys;
}

// The order is by byte value: the capital U of UPPER.JS comes before the c of crlf.js. Spaces and
// non-ASCII letters stay unescaped in the keys.
TEST(FixtureTable, KeysAreSortedSlashPathsWithoutBuildAndNpmFiles) {
  EXPECT_THAT(keys_of(fixture::embedded_files()),
              ElementsAre("/empty.css", "/page.html", "/scripts/UPPER.JS", "/scripts/crlf.js",
                          "/scripts/lf.js", "/scripts/lone-cr.js", "/with space/文件.txt"));
}

// brotli_decode refuses bytes left over after the stream, so a match also shows that the entry
// holds nothing more.
TEST(FixtureTable, EveryEntryIsOneBrotliStreamOfItsFile) {
  for (const auto& file : fixture::embedded_files()) {
    auto decoded = test::brotli_decode(file);
    ASSERT_TRUE(decoded) << file.path;
    // substr(1) drops the leading slash; joining a path that starts with one would discard
    // kFixture.
    EXPECT_EQ(*decoded, test::file_bytes(kFixture / std::string(file.path.substr(1)))) << file.path;
  }
}

TEST(FixtureTable, ScriptHashesFollowPathOrderAndReadCrLfAsLf) {
  // crlf.js differs from lf.js only by its CR LF pairs; lone-cr.js keeps its lone CR.
  const std::string lf = test::openssl_script_hash(kFixture / "scripts/lf.js");
  const std::string lone_cr = test::openssl_script_hash(kFixture / "scripts/lone-cr.js");
  // Were these two equal, the list below could not show whether the lone CR was kept.
  ASSERT_NE(lf, lone_cr);
  // Three hashes, for crlf.js, lf.js and lone-cr.js in that order. UPPER.JS gets none: the
  // extension is matched in lower case.
  EXPECT_THAT(fixture::script_hashes(), ElementsAre(lf, lf, lone_cr));
}

TEST(ScriptHash, IsQuotedSha256InPaddedBase64AndJoinsOnlyCrLfPairs) {
  EXPECT_EQ(tools::script_hash(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  // "a\r\r\n" is "a\r" and a line end: one pass, the first CR stays.
  EXPECT_NE(tools::script_hash("a\r\r\n"), tools::script_hash("a\n"));
  // Each pair is joined by itself, so two CR LF pairs give two line ends, not one.
  EXPECT_EQ(tools::script_hash("a\r\n\r\n"), tools::script_hash("a\n\n"));
}

// A second address serves the same stream, joins the keys and the script hashes in
// path order, and costs the generated program no second array.
TEST(Aliases, ServeTheSameStreamUnderASecondKeyInPathOrder) {
  // Each pair is the new key, then the key of the file it serves. The seven fixture files and two
  // aliases make nine entries.
  auto table = tools::build_asset_table(
      kFixture, {{"/a-copy.js", "/scripts/lone-cr.js"}, {"/scripts/copy.css", "/scripts/lf.js"}});
  ASSERT_TRUE(table) << table.error();
  std::vector<std::string> keys;
  for (const auto& f : table->files) keys.push_back(f.key);
  EXPECT_THAT(keys, ElementsAre("/a-copy.js", "/empty.css", "/page.html", "/scripts/UPPER.JS",
                                "/scripts/copy.css", "/scripts/crlf.js", "/scripts/lf.js",
                                "/scripts/lone-cr.js", "/with space/文件.txt"));
  // Entry 0 is /a-copy.js and entry 7 is its target, /scripts/lone-cr.js.
  EXPECT_EQ(table->files[0].compressed, table->files[7].compressed);
  const std::string lf = test::openssl_script_hash(kFixture / "scripts/lf.js");
  const std::string lone_cr = test::openssl_script_hash(kFixture / "scripts/lone-cr.js");
  // The alias's own extension decides: /a-copy.js adds a hash, while /scripts/copy.css adds none
  // although its target is a script. The four hashes belong to a-copy.js, crlf.js, lf.js and
  // lone-cr.js.
  EXPECT_THAT(table->script_hashes, ElementsAre(lone_cr, lf, lf, lone_cr));

  const std::string source = tools::render_table_source(*table, "velmora::t");
  std::size_t arrays = 0;
  for (auto at = source.find("const std::uint8_t file_"); at != std::string::npos;
       at = source.find("const std::uint8_t file_", at + 1)) {
    ++arrays;
  }
  // Nine entries less the two aliases leave seven arrays, one for each real file.
  EXPECT_EQ(arrays, table->files.size() - 2);
}

// An alias may not take a key that the folder already uses, and its target must be a file there.
// Each error names the alias at fault.
TEST(Aliases, ThatHideAFileOrPointAtNothingAreRefused) {
  auto hiding = tools::build_asset_table(kFixture, {{"/page.html", "/scripts/lf.js"}});
  ASSERT_FALSE(hiding);
  EXPECT_EQ(hiding.error(), "alias /page.html is a file of the folder");
  auto dangling = tools::build_asset_table(kFixture, {{"/x.js", "/vendor/none.js"}});
  ASSERT_FALSE(dangling);
  EXPECT_EQ(dangling.error(), "alias /x.js: no file /vendor/none.js");
}

// Runs the built tool as a separate process in a scratch folder. The process id in the folder's
// name keeps test processes running at the same time apart.
class EmbedTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("embed-tool-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  // Runs even when an ASSERT ended the test early, so the scratch folder goes away then too.
  void TearDown() override { fs::remove_all(dir_); }
  // Fails the test only when the process could not be run; the exit code is left for the caller to
  // judge. The third argument is the namespace of the generated code.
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
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // tool starts.
  std::ofstream(output) << "previous";
  auto out = run(dir_ / "no-such-folder", output);
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_THAT(out.err, ::testing::HasSubstr("embed_assets: not a folder"));
  EXPECT_EQ(test::file_bytes(output), "previous");
  EXPECT_FALSE(fs::exists(dir_ / "table.cpp.partial"));
}

// The "also" field is optional: of the two items only the first yields an alias. Its key is "/"
// plus "also", its target "/vendor/" plus "to".
TEST_F(EmbedTool, ReadsTheAliasesOfALibraryList) {
  fs::create_directories(dir_ / "site" / "vendor" / "lib");
  std::ofstream(dir_ / "site" / "vendor" / "lib" / "lib.js") << "x";
  std::ofstream(dir_ / "list.json")
      << R"([{"from": "lib/dist/lib.js", "to": "lib/lib.js", "also": "pages/lib.js"},)"
      << R"( {"from": "other/other.js", "to": "other.js"}])";
  auto aliases = tools::read_library_aliases(dir_ / "list.json");
  ASSERT_TRUE(aliases) << aliases.error();
  ASSERT_EQ(aliases->size(), 1u);
  EXPECT_EQ((*aliases)[0].key, "/pages/lib.js");
  EXPECT_EQ((*aliases)[0].target, "/vendor/lib/lib.js");

  // Here "also" is a number instead of a string. The tool must exit with 1, name the list in its
  // message and write no table.
  std::ofstream(dir_ / "list.json", std::ios::trunc) << R"([{"to": "lib/lib.js", "also": 5}])";
  // Called directly because run() passes three arguments, and the library list is a fourth.
  auto out = process::run({VELMORA_EMBED_ASSETS, {(dir_ / "site").string(), (dir_ / "t.cpp").string(),
                                                  "velmora::t", (dir_ / "list.json").string()}});
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out->exit_code, 1);
  EXPECT_THAT(out->err, ::testing::HasSubstr("list.json"));
  EXPECT_FALSE(fs::exists(dir_ / "t.cpp"));
}

// The output's parent folder does not exist, and the tool must fail without creating it.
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

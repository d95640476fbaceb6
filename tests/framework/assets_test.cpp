/*
 * Compresses a handful of small files into an in-memory table and checks how AssetSet looks them
 * up. get takes an exact key and decompresses its stream; serve first cuts the query and fragment,
 * then tries fallbacks, and reports the path it settled on, the MIME type and the bytes. The sets
 * refer to data owned by a Table or by static arrays, so that data has to outlive them.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "framework/context.h"

namespace velmora::fw {
namespace {

// A small table built the way the build tool builds the real one: one raw brotli
// stream per file.
class Table {
 public:
  explicit Table(std::vector<std::pair<std::string, std::string>> files) {
    for (auto& [path, bytes] : files) {
      std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
      // size goes in as the capacity of out and comes back as the length of the stream, to which
      // out is then cut.
      std::size_t size = out.size();
      EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW,
                                        BROTLI_MODE_GENERIC, bytes.size(),
                                        reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                        &size, out.data()));
      out.resize(size);
      paths_.push_back(path);
      streams_.push_back(std::move(out));
    }
    // Entries point into paths_ and streams_, so they are made in a second pass, when neither
    // vector will grow and move its elements any more.
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      entries_.push_back(EmbeddedFile{paths_[i], streams_[i].data(), streams_[i].size()});
    }
  }
  AssetSet set() const { return AssetSet(entries_, {}); }

 private:
  std::vector<std::string> paths_;
  std::vector<std::vector<std::uint8_t>> streams_;
  std::vector<EmbeddedFile> entries_;
};

const Table& fixture() {
  // Built once and shared by the tests. There is no /index.html here, so the root fallback cannot
  // hide a miss. The strings holding NUL bytes are given their length, as a plain literal would
  // end at the first NUL.
  static Table t({
      {"/control/index.html", "<!doctype html><p>control</p>"},
      {"/clock/clock-display.html", "<p>clock</p>"},
      {"/shared/storage.js", "export const x = 1;\r\n"},
      {"/shared/style.css", "p{}"},
      {"/logo.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10)},
      {"/favicon.ico", std::string("\0\0\1\0", 4)},
      {"/bilibili/logos/bilibili.svg", "<svg/>"},
      {"/about.html", "<p>about</p>"},
  });
  return t;
}

TEST(AssetSet, GetDecompressesExactKeysOnly) {
  AssetSet set = fixture().set();
  EXPECT_EQ(set.get("/control/index.html"), "<!doctype html><p>control</p>");
  EXPECT_EQ(set.get("/logo.png"), std::string("\x89PNG\r\n\x1a\n\0\0", 10));
  // A key needs its leading slash and its exact case; only serve is lenient about the slash.
  EXPECT_EQ(set.get("control/index.html"), std::nullopt);
  EXPECT_EQ(set.get("/Control/index.html"), std::nullopt);
  EXPECT_EQ(set.paths().size(), 8u);
}

TEST(AssetSet, ServesWithTypeAndFallbacks) {
  AssetSet set = fixture().set();
  struct Case {
    std::string request, key, mime;
  };
  // Without an exact match, /about finds /about.html and /control finds /control/index.html. The
  // reported path is the key found, not the request.
  for (const Case& c : std::vector<Case>{
           {"/control/index.html", "/control/index.html", "text/html"},
           {"/control/index.html#top", "/control/index.html", "text/html"},
           {"/clock/clock-display.html?mode=clock&color=%23fff", "/clock/clock-display.html",
            "text/html"},
           {"/shared/storage.js", "/shared/storage.js", "text/javascript"},
           {"/shared/style.css", "/shared/style.css", "text/css"},
           {"/logo.png", "/logo.png", "image/png"},
           {"/favicon.ico", "/favicon.ico", "image/vnd.microsoft.icon"},
           {"/bilibili/logos/bilibili.svg", "/bilibili/logos/bilibili.svg", "image/svg+xml"},
           {"/about", "/about.html", "text/html"},
           {"/control", "/control/index.html", "text/html"},
           {"/control/", "/control/index.html", "text/html"},
           {"control/index.html", "/control/index.html", "text/html"},
       }) {
    auto served = set.serve(c.request);
    ASSERT_TRUE(served) << c.request;
    EXPECT_EQ(served->path, c.key) << c.request;
    EXPECT_EQ(served->mime, c.mime) << c.request;
    EXPECT_EQ(served->bytes, set.get(c.key)) << c.request;
  }
}

TEST(AssetSet, MissNamesThePath) {
  AssetSet set = fixture().set();
  // The error names the path without query or fragment but otherwise as requested:
  // "/../index.html?x=1" is reported as "/../index.html", with the dots kept.
  for (auto [request, path] : std::vector<std::pair<std::string, std::string>>{
           {"/index.html", "/index.html"},
           {"/../index.html?x=1", "/../index.html"},
           {"/missing.js#frag", "/missing.js"},
           {"/", "/"}}) {
    AssetSet::Miss miss;
    EXPECT_FALSE(set.serve(request, &miss)) << request;
    EXPECT_EQ(miss.error, "asset not found: " + path);
  }
}

TEST(AssetSet, RootIndexIsTheLastFallback) {
  Table t({{"/index.html", "root"}, {"/a.html", "a"}});
  AssetSet set = t.set();
  // /index.html exists too, so this shows that the .html fallback is tried before the root page.
  EXPECT_EQ(set.serve("/a")->path, "/a.html");
  EXPECT_EQ(set.serve("/nowhere/page")->path, "/index.html");
}

TEST(AssetSet, CorruptStreamIsAMissNotACrash) {
  // These bytes are no valid brotli stream, so the key exists but get still answers nullopt.
  static const std::uint8_t junk[] = {0xff, 0xff, 0xff, 0x00, 0x12};
  static const EmbeddedFile files[] = {{"/bad.html", junk, sizeof junk}};
  AssetSet set(files, {});
  EXPECT_EQ(set.get("/bad.html"), std::nullopt);
}

}  // namespace
}  // namespace velmora::fw

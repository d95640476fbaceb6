// File names, the stream choice, the task's work folder and the BV id check.
#include <gtest/gtest.h>

#include "bili_download/download_task.h"
#include "bili_download/file_name.h"
#include "bili_download/stream_choice.h"
#include "bili_web/site_request.h"

namespace velmora::bili_download {

using namespace bili_web;

namespace {

// Here n counts copies, not bytes: 40 copies of a three-byte character make 120 bytes.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(SanitizeFileName, ReplacesTrimsAndFallsBack) {
  // Blanks are trimmed first, then dots, with no second round: ". word ." keeps its inner blanks.
  // A title with nothing left becomes "video". The literal is split after \x7f because the c that
  // follows would otherwise be read as another hex digit.
  struct Case {
    std::string title, stem;
  } cases[] = {
      {"Hello: World", "Hello_ World"},
      {"<>:\"/\\|?*", "_________"},
      {"  ..word..  ", "word"},
      {". word .", " word "},
      {"...", "video"},
      {"", "video"},
      {" \u3000\u00a0", "video"},  // Unicode white space
      {" \t ", "video"},                 // a tab parts words: a blank
      {"a\nb\x7f" "c\x01\u009b", "a bc"},  // control characters go (C0, DEL, C1)
      {repeat("字", 40), repeat("字", 40)},
      {repeat("a", 98) + "  x", repeat("a", 98)},  // cut to 100 characters, then trimmed
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_file_name(c.title), c.stem) << c.title;
}

TEST(SanitizeFileName, WholeNameFitsIn255BytesCutOnACharacterBoundary) {
  // 150 CJK characters: 100 characters would be 300 bytes, too long for a name.
  std::string stem = sanitize_file_name(repeat("字", 150));
  EXPECT_EQ(stem, repeat("字", 66));  // 198 bytes, the last whole character under 200
  // Fifty four-byte characters fill exactly 200 bytes. "_120.mp4" brings the name to 208, and the
  // 26-byte suffix to 234, within the limit of 255.
  std::string name = output_file_name(repeat("😀", 100), 120);
  EXPECT_LE(name.size() + std::string(".18446744073709551615.part").size(), 255u);
  EXPECT_EQ(name, repeat("😀", 50) + "_120.mp4");
}

// Each entry's address is its position, u0, u1 and so on, so a test can tell equal ids apart. A
// null id leaves the key out but still uses up a number.
Json streams(std::initializer_list<Json> ids) {
  Json arr = Json::array();
  int n = 0;
  for (const auto& id : ids) {
    Json e = {{"baseUrl", "u" + std::to_string(n++)}};
    if (!id.is_null()) e["id"] = id;
    arr.push_back(e);
  }
  return arr;
}

TEST(StreamChoice, ExactFirstThenHighestNotAboveThenFirstEntry) {
  // Asking for 74 among 120, 80, 64 and 32 gives 64, at u2. Asking for 6 finds nothing low enough
  // and falls back to the first entry, even though that is the highest. The number 80.0 and the
  // text "80" are not usable ids: 80.0 counts as 999, so it is taken for 999 but not for 998.
  struct Case {
    Json list;
    int requested;
    const char* url;
    bool exact;
  } cases[] = {
      {streams({80, 64, 32, 16, 80}), 80, "u0", true},
      {streams({80, 80, 64, 32}), 112, "u1", false},  // the later of equal ids
      {streams({120, 80, 64, 32}), 74, "u2", false},
      {streams({120, 80, 64, 32}), 6, "u0", false},
      {streams({16, 32}), 6, "u0", false},
      {streams({32, 80, 32}), 64, "u2", false},
      // Without a usable id: 0 for the exact match and the sort, 999 for "at most".
      {streams({nullptr, 64}), 0, "u0", true},
      {streams({1000, 80.0}), 999, "u1", false},
      {streams({1000, 80.0}), 998, "u0", false},
      {streams({"80", 32}), 64, "u1", false},
  };
  for (const auto& c : cases) {
    auto choice = choose_dash_stream(c.list, c.requested);
    // ASSERT rather than EXPECT, because the next line dereferences the entry.
    ASSERT_TRUE(choice.entry);
    EXPECT_EQ((*choice.entry)["baseUrl"], c.url) << c.list.dump() << " " << c.requested;
    EXPECT_EQ(choice.exact, c.exact) << c.list.dump();
  }
  // Unusable ids become 0 instead of being dropped, so the result keeps one number per stream.
  EXPECT_EQ(collect_stream_ids(streams({80, nullptr, 80.0})), (std::vector<std::int64_t>{80, 0, 0}));
}

// A value that is not text is skipped in favour of the second key, but an empty text counts as
// found. Only when neither key fits, or the pointer is null, is the result nullopt.
TEST(StreamAddress, BaseUrlThenBaseUnderscoreUrlTextsOnly) {
  Json number_then_text = {{"baseUrl", 5}, {"base_url", "b"}};
  Json empty_wins = {{"baseUrl", ""}, {"base_url", "b"}};
  Json neither = {{"id", 80}};
  EXPECT_EQ(stream_base_url(&number_then_text), "b");
  EXPECT_EQ(stream_base_url(&empty_wins), "");
  EXPECT_EQ(stream_base_url(&neither), std::nullopt);
  EXPECT_EQ(stream_base_url(nullptr), std::nullopt);
}

TEST(TaskWorkFolder, OnlyAPlainNameInsideTheTempFolder) {
  std::filesystem::path downloads = "/data/Velmora/downloads";
  EXPECT_EQ(task_work_folder(downloads, "1700000000000"),
            std::filesystem::path("/data/Velmora/downloads/temp/1700000000000"));
  EXPECT_EQ(task_work_folder(downloads, "任务 1"),
            std::filesystem::path("/data/Velmora/downloads/temp/任务 1"));
  // The last name needs the explicit length: built from the bare literal it would end at the zero
  // byte and become the harmless "a".
  for (const std::string& bad : std::vector<std::string>{"", ".", "..", "../x", "a/b", "/etc", "a\\b", std::string("a\0b", 3)})
    EXPECT_FALSE(task_work_folder(downloads, bad)) << bad;
}

// A valid id has 12 characters; the rejected ones are too short, too long, wrong in prefix case,
// or contain a hyphen. Text that fails the check is percent-encoded, so its & and # cannot add a
// parameter or end the query.
TEST(BvId, CheckedOrEncodedForTheQuery) {
  EXPECT_TRUE(is_bvid("BV1xx411c7mD"));
  for (const char* bad : {"BV1xx411c7m", "BV1xx411c7mDD", "bv1xx411c7mD", "BV1xx411c7m-", ""})
    EXPECT_FALSE(is_bvid(bad)) << bad;
  EXPECT_EQ(bvid_query_value("BV1xx411c7mD"), "BV1xx411c7mD");
  EXPECT_EQ(bvid_query_value("BV1&cid=2#x"), "BV1%26cid%3D2%23x");
}

}  // namespace
}  // namespace velmora::bili_download

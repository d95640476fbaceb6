// What a program that ended mid-download left in the downloads folder goes at the
// download manager's first use, and takes no name from the next download. A binary
// of its own: the manager is made once per process, and here it is not made before
// the test has laid out what was left.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "bili_download/download_task.h"
#include "bili_download/fake_site.h"
#include "bili_download/task_table.h"
#include "platform/async_runtime.h"
#include "support/files.h"

namespace velmora::bili_download {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> files_in(const fs::path& dir) {
  std::vector<fs::path> out;
  for (auto& e : fs::recursive_directory_iterator(dir)) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Leftovers, WhatAnEndedProgramLeftGoesAtTheFirstUseAndTakesNoName) {
  test::FakeSite site;
  site.use_in(test::shared_home());
  site.set_json("/x/web-interface/view", R"({"code":0,"data":{"title":"测试:视频","pic":"","cid":1,"aid":2}})");
  site.set_json("/x/player/playurl", R"({"code":0,"data":{"quality":64,"durl":[{"url":")" + site.base() +
                                         R"(/stream/v.mp4"}]}})");
  test::Answer stream;
  stream.content_type = "video/mp4";
  stream.body = std::string(300 * 1024, 'v');
  site.set("/stream/v.mp4", stream);

  const fs::path downloads = test::shared_home().data() / "Velmora" / "downloads";
  // Transfer files of single-file runs, one of them under the name the next run uses,
  // and the work folders of DASH runs.
  const fs::path left[] = {downloads / "测试_视频_64.mp4.1.part", downloads / "旧视频_80.mp4.17.part",
                           downloads / "temp" / "1700000000000" / "video.m4s",
                           downloads / "temp" / "1700000000001" / "output.mp4"};
  for (const auto& file : left) test::write_file(file, "half a video");
  // Not the Bilibili downloader's: a finished video, the other downloader's unfinished
  // file, names only like a transfer file's.
  std::vector<fs::path> kept = {downloads / "我的视频_64.mp4", downloads / "clip.mp4.part",
                                downloads / "a_64.mp4.part", downloads / "notes.1.part",
                                downloads / "b_64.mkv.2.part"};
  for (const auto& file : kept) test::write_file(file, "the user's");
  fs::create_directories(downloads / "a_64.mp4.3.part");  // a folder, not a transfer file
  kept.push_back(downloads / "a_64.mp4.3.part");

  start_bili_download("t1", "BV1xx411c7mD", 64);
  runtime::wait_idle();
  auto t = bili_downloader().tasks->find("t1");
  ASSERT_TRUE(t);
  ASSERT_EQ(t->status.kind, BiliDownloadStatus::Kind::Completed) << t->error.value_or("");
  const fs::path out = downloads / "测试_视频_64.mp4";
  EXPECT_EQ(t->file_path, out.string());
  EXPECT_EQ(test::read_file(out), stream.body);

  kept.push_back(out);
  kept.push_back(downloads / "temp");  // the folder of the work folders stays
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(files_in(downloads), kept);
}

}  // namespace
}  // namespace velmora::bili_download

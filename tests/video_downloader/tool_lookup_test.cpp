/*
 * Checks which copy of yt-dlp the lookup picks and what a new video downloader is built from,
 * inside a temporary home folder. The lookup test begins with no usable copy and adds better
 * places one by one, so each new file has to win over those already there. The downloader tests
 * look at the downloads folder and the shared task table.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "support/temp_home.h"
#include "video_downloader/test_tools.h"
#include "video_downloader/tool_lookup.h"

using namespace velmora;
using namespace velmora::video_downloader;

namespace {

// Runs a test body inside a working folder of its own.
class WorkingDir {
 public:
  explicit WorkingDir(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~WorkingDir() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

}  // namespace

TEST(FindYtdlp, CandidatesInOrderNeverTheWorkingFolder) {
  test::TempHome home;
  auto velmora = home.data() / "Velmora";
  auto path_dir = home.home() / "path-bin";
  auto work = home.home() / "work";
  test::write_file(work / "yt-dlp", "#!/bin/sh\n");
  test::write_file(work / "yt-dlp.exe", "#!/bin/sh\n");
  std::filesystem::permissions(work / "yt-dlp", std::filesystem::perms::owner_all);
  // Declared after home, so it is destroyed first and the process has left the folder before the
  // temporary home goes away.
  WorkingDir cwd(work);
  // A relative PATH entry would also mean the working folder.
  test::PathGuard path(".:" + path_dir.string());

  // The bare name is the fallback: the yt-dlp in the current folder is executable and "." is on
  // PATH, yet neither may be returned.
  EXPECT_EQ(find_ytdlp(), std::filesystem::path("yt-dlp"));

  test::write_file(path_dir / "yt-dlp", "#!/bin/sh\n");
  std::filesystem::permissions(path_dir / "yt-dlp", std::filesystem::perms::owner_all);
  EXPECT_EQ(find_ytdlp(), path_dir / "yt-dlp");

  test::write_file(velmora / "bin" / "yt-dlp", "");
  EXPECT_EQ(find_ytdlp(), velmora / "bin" / "yt-dlp");

  test::write_file(velmora / "yt-dlp", "");
  EXPECT_EQ(find_ytdlp(), velmora / "yt-dlp");
  EXPECT_EQ(installed_tool_path(), velmora / "yt-dlp");

  // A broken link at the installed copy's place is still it (and will not run).
  std::filesystem::remove(velmora / "yt-dlp");
  // The link's target does not exist, so a lookup that followed the link would fall through to the
  // copy in bin.
  std::filesystem::create_symlink(home.home() / "gone", velmora / "yt-dlp");
  EXPECT_EQ(find_ytdlp(), velmora / "yt-dlp");
}

TEST(CreateVideoDownloader, MakesTheSharedDownloadsFolderAndSharesOneTable) {
  test::TempHome home;
  auto downloader = create_video_downloader();
  EXPECT_EQ(downloader.downloads_dir, home.data() / "Velmora" / "downloads");
  EXPECT_TRUE(std::filesystem::is_directory(downloader.downloads_dir));
  EXPECT_EQ(downloader.tasks, create_video_downloader().tasks);
}

TEST(CreateVideoDownloader, AFileWhereTheFolderShouldBeIsNoFailure) {
  test::TempHome home;
  // A regular file takes the folder's name, so the folder cannot be made; the downloader must
  // still come back with its path and table.
  test::write_file(home.data() / "Velmora" / "downloads", "not a folder");
  auto downloader = create_video_downloader();
  EXPECT_TRUE(std::filesystem::is_regular_file(downloader.downloads_dir));
  EXPECT_NE(downloader.tasks, nullptr);
}

// A start with a pipe where each stored file belongs: setup runs to its end as
// without the files, and each one goes aside with its line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "bili_login/login_state.h"
#include "core_fixture.h"
#include "platform/endpoints.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

using StoredFilesStart = CoreTest;

TEST_F(StoredFilesStart, APipeAtEachStoredFileHoldsUpNothing) {
  const fs::path endpoints_file = home_->data() / "Velmora" / "endpoints.json";
  const std::pair<fs::path, std::string> pipes[] = {
      {endpoints_file, "[设置] endpoints.json "},
      {config_path(), "[配置] 配置文件"},
      {bili_login::login_state_path(), "[登录状态] 登录状态文件"},
  };
  for (const auto& [file, what] : pipes) {
    fs::create_directories(file.parent_path());
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0) << file;
  }
  endpoints::reload();

  auto& app = start_program();
  ASSERT_TRUE(app.window("wallpaper"));
  EXPECT_TRUE(app.window("wallpaper")->visible);
  ASSERT_TRUE(app.window("control"));
  EXPECT_FALSE(app.window("control")->visible);
  std::vector<std::string> wanted;
  for (const auto& [file, what] : pipes) {
    wanted.push_back(what + "无法使用（不是普通文件），已移至: " + file.string() + ".corrupt");
    EXPECT_TRUE(fs::is_fifo(file.string() + ".corrupt")) << file;
    EXPECT_FALSE(fs::exists(file)) << file;
  }
  wanted.push_back("根据设置，启动时只显示壁纸，不显示控制窗口");
  EXPECT_EQ(lines_among(wanted), wanted);
  EXPECT_FALSE(bili_login::get_login_status().logged_in);
}

}  // namespace
}  // namespace velmora::test

// What stands where a stored file belongs but is no file (a pipe, a socket, a device)
// is read without waiting on it and refused by name; what a reader finds at start is
// moved aside with a line, what it finds later is only refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>

#include "core/config/config_manager.h"
#include "platform/endpoints.h"
#include "platform/stored_file.h"
#include "platform/text_file.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/temp_home.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

void make_pipe(const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0) << std::strerror(errno); }

void make_socket(const fs::path& at) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, at.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
  ::close(fd);
}

struct NoFile {
  const char* name;
  std::function<void(const fs::path&)> make;
};

const NoFile kNoFiles[] = {
    {"a pipe", make_pipe},
    {"a link to a pipe",
     [](const fs::path& at) {
       make_pipe(at.parent_path() / "elsewhere");
       fs::create_symlink("elsewhere", at);
     }},
    {"a socket", make_socket},
    {"a link to a device", [](const fs::path& at) { fs::create_symlink("/dev/null", at); }},
};

// The reader's answer; when it waits on the pipe instead, a failure, and a writer lets
// it go so that the test ends.
template <class Read>
auto without_waiting(const fs::path& path, Read read) {
  auto answer = std::async(std::launch::async, read);
  if (answer.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
    ADD_FAILURE() << "the read waits on " << path;
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  return answer.get();
}

TEST(StoredNotFiles, AReaderRefusesWhatIsNoFileWithoutWaitingOnIt) {
  for (const NoFile& c : kNoFiles) {
    SCOPED_TRACE(c.name);
    test::TempHome home;
    config::ConfigManager manager;
    c.make(manager.config_path());

    EXPECT_EQ(stored_file::not_a_file(manager.config_path()), "不是普通文件");
    auto text = without_waiting(manager.config_path(), [&] { return text_file::read(manager.config_path()); });
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error(), "Not a regular file");
    auto bytes = without_waiting(manager.config_path(), [&] { return text_file::read_bytes(manager.config_path(), 64); });
    ASSERT_FALSE(bytes.ok());
    EXPECT_EQ(bytes.error(), "Not a regular file");
    // A command's load says why and leaves it where it is: only the start moves it.
    auto loaded = without_waiting(manager.config_path(), [&] { return manager.load(); });
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), "Not a regular file");
    EXPECT_TRUE(fs::exists(fs::symlink_status(manager.config_path())));
  }
}

TEST(StoredNotFiles, WhatIsNoFileGoesAsideWithALineAndNothingElseMoves) {
  test::TempHome home;
  test::LogCapture logs;
  const fs::path dir = home.data() / "Velmora";
  fs::create_directories(dir);
  // What can be a stored file, good or bad, stays; so does nothing at all.
  test::write_file(dir / "text.json", "{not json");
  fs::create_directory(dir / "folder.json");
  fs::create_symlink("text.json", dir / "link.json");
  for (const char* name : {"text.json", "folder.json", "link.json", "missing.json"}) {
    EXPECT_FALSE(stored_file::not_a_file(dir / name)) << name;
    EXPECT_FALSE(stored_file::set_aside_if_not_a_file(dir / name, "[测试] 文件")) << name;
  }
  EXPECT_TRUE(logs.lines().empty());
  EXPECT_EQ(test::read_file(dir / "link.json"), "{not json");

  // Each one that came is kept, none over another.
  const fs::path file = dir / "state.json";
  for (const NoFile& c : kNoFiles) {
    SCOPED_TRACE(c.name);
    c.make(file);
    EXPECT_TRUE(stored_file::set_aside_if_not_a_file(file, "[测试] 文件"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    fs::remove(dir / "elsewhere");
  }
  EXPECT_EQ(logs.lines(), (std::vector<std::string>{
                              "[测试] 文件无法使用（不是普通文件），已移至: " + (dir / "state.json.corrupt").string(),
                              "[测试] 文件无法使用（不是普通文件），已移至: " + (dir / "state.json.corrupt.2").string(),
                              "[测试] 文件无法使用（不是普通文件），已移至: " + (dir / "state.json.corrupt.3").string(),
                              "[测试] 文件无法使用（不是普通文件），已移至: " + (dir / "state.json.corrupt.4").string(),
                          }));
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / "state.json.corrupt")));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "state.json.corrupt.2")));
  EXPECT_TRUE(fs::is_socket(fs::symlink_status(dir / "state.json.corrupt.3")));
  EXPECT_EQ(fs::read_symlink(dir / "state.json.corrupt.4"), "/dev/null");
}

TEST(StoredNotFiles, APipeForEndpointsJsonLeavesTheDefaultsAndGoesAside) {
  test::TempHome home;
  test::LogCapture logs;
  const fs::path file = home.data() / "Velmora" / "endpoints.json";
  fs::create_directories(file.parent_path());
  make_pipe(file);
  endpoints::reload();
  EXPECT_EQ(without_waiting(file, [] { return endpoints::get("bili_api"); }), "https://api.bilibili.com");
  EXPECT_EQ(logs.lines(), std::vector<std::string>{"[设置] endpoints.json 无法使用（不是普通文件），已移至: " +
                                                   file.string() + ".corrupt"});
  EXPECT_TRUE(fs::is_fifo(file.string() + ".corrupt"));
}

}  // namespace
}  // namespace velmora

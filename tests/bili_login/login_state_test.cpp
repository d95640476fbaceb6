/*
 * Checks how a login is kept: a process-wide record in memory, a JSON file behind it with the
 * cookie sealed, and an event that announces it. Tests put a login file or a key file in place,
 * call load_login_state as a start of the program would, and judge by the status, the cookie and
 * the captured log. Logout clears memory and removes the file, so a round trip saves, keeps the
 * file's text, logs out, writes the text back and loads. Many cases damage the key file to show
 * what is lost and what must survive.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <gmock/gmock.h>

#include "platform/base64.h"
#include "bili_login/login_state.h"
#include "support/emit_recorder.h"
#include "login_fixture.h"

using namespace velmora;
using namespace velmora::bili_login;

namespace {

// The default status in compact form, which is where a rejected file must leave the state.
constexpr const char* kLoggedOut = R"({"logged_in":false,"cookie":null,"user_info":null})";

// The default cookie holds an escape, attributes and separators, so a change anywhere in it would
// show in a comparison.
LoginStatus signed_in(std::string cookie = "SESSDATA=abc%2C123; Path=/; HttpOnly; bili_jct=f00") {
  return {true, std::move(cookie), UserInfo{42, "测试用户", "https://i0.example/face.jpg"}};
}

unsigned mode_of(const std::filesystem::path& p) {
  // Zeroed first, so a path that stat cannot reach gives mode 0, which matches none of the
  // expected modes.
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

using LoginStateTest = test::LoginFixture;

// A missing file is the ordinary first start and not a failure, hence no log line.
TEST_F(LoginStateTest, NoFileLeavesTheStateLoggedOutSilently) {
  load_login_state();
  EXPECT_EQ(to_json(check_bili_login()), kLoggedOut);
  EXPECT_TRUE(logs.lines().empty());
}

// logged_in is the one key the file must have; a missing cookie or user loads as null.
TEST_F(LoginStateTest, LoggedInAloneLoadsWithoutCookieOrUser) {
  write_state_file(R"({"logged_in": true})");
  load_login_state();
  EXPECT_EQ(to_json(check_bili_login()), R"({"logged_in":true,"cookie":null,"user_info":null})");
  EXPECT_EQ(get_bili_cookie(), std::nullopt);
  EXPECT_EQ(logs.lines(), std::vector<std::string>{"[登录状态] 已从文件加载"});
}

// A file counts whole or not at all: logged_in true does not survive a bad field after it. mid
// must be written as an integer within signed 64 bits, so 1.0 and 1e3 are refused although their
// values are whole, and 9223372036854775808 is one too large. 1e400 exceeds a double and fails
// even under a key that would be ignored.
TEST_F(LoginStateTest, UnreadableOrUnparsableFilesAreRejectedWholeWithTheirLine) {
  struct Case {
    const char* name;
    std::string bytes;
    // Compared as a prefix, since the reader may add details after it.
    const char* line_prefix;
  };
  const Case cases[] = {
      {"no logged_in", R"({"cookie":"a=1"})", "[登录状态] 解析文件失败: missing field `logged_in`"},
      {"logged_in not a boolean", R"({"logged_in":1})", "[登录状态] 解析文件失败: "},
      {"user without face", R"({"logged_in":true,"user_info":{"mid":1,"uname":"u"}})",
       "[登录状态] 解析文件失败: missing field `face`"},
      {"mid above i64", R"({"logged_in":true,"user_info":{"mid":9223372036854775808,"uname":"u","face":"f"}})",
       "[登录状态] 解析文件失败: invalid value"},
      {"mid with a fraction", R"({"logged_in":true,"user_info":{"mid":1.0,"uname":"u","face":"f"}})",
       "[登录状态] 解析文件失败: invalid value"},
      {"mid in exponent form", R"({"logged_in":true,"user_info":{"mid":1e3,"uname":"u","face":"f"}})",
       "[登录状态] 解析文件失败: invalid value"},
      {"key given twice", R"({"logged_in":true,"logged_in":true})",
       "[登录状态] 解析文件失败: duplicate field `logged_in`"},
      {"key twice inside user", R"({"logged_in":true,"user_info":{"mid":1,"mid":2,"uname":"u","face":"f"}})",
       "[登录状态] 解析文件失败: duplicate field `mid`"},
      {"cookie a number", R"({"logged_in":true,"cookie":5})", "[登录状态] 解析文件失败: "},
      {"keys are case-sensitive", R"({"Logged_In":true})", "[登录状态] 解析文件失败: missing field"},
      {"text after the object", R"({"logged_in":true} x)", "[登录状态] 解析文件失败: "},
      {"an array", R"([true])", "[登录状态] 解析文件失败: "},
      {"empty file", "", "[登录状态] 解析文件失败: "},
      // Numbers beyond every float are the reader's error too, at any place.
      {"number out of range", R"({"logged_in":true,"extra":1e400})",
       "[登录状态] 解析文件失败: number overflow"},
      {"mid out of range", R"({"logged_in":true,"user_info":{"mid":-1e999,"uname":"u","face":"f"}})",
       "[登录状态] 解析文件失败: number overflow"},
      {"invalid UTF-8", "{\"logged_in\":true,\"cookie\":\"\xC3\x28\"}",
       "[登录状态] 读取文件失败: stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own capture, so it can demand exactly one line.
    test::LogCapture local;
    write_state_file(c.bytes);
    load_login_state();
    EXPECT_EQ(to_json(check_bili_login()), kLoggedOut);
    auto lines = local.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(c.line_prefix, 0), 0u) << lines[0];
    EXPECT_EQ(read_state_file(), c.bytes) << "the file stays untouched";
  }
}

TEST_F(LoginStateTest, AFolderInTheFilesPlaceIsAReadFailure) {
  // Makes the path exist without being a readable file, which is logged, unlike a path that is
  // missing.
  std::filesystem::create_directories(state_file());
  load_login_state();
  auto lines = logs.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("[登录状态] 读取文件失败: ", 0), 0u) << lines[0];
  EXPECT_EQ(to_json(check_bili_login()), kLoggedOut);
}

// Unknown keys are skipped at both levels whatever their type, and a save writes the known ones
// alone. The expected text also fixes the file's form: two spaces of indent, set key order and no
// newline at the end.
TEST_F(LoginStateTest, ExtraKeysLoadAndAreDroppedAtTheNextSave) {
  write_state_file(R"({"logged_in":true,"extra":[1,{"x":2}],"user_info":{"mid":-7,"uname":"u","face":"f","vip":true}})");
  load_login_state();
  auto status = get_login_status();
  ASSERT_TRUE(status.user_info);
  EXPECT_EQ(status.user_info->mid, -7);
  save_login_state(status);
  EXPECT_EQ(read_state_file(),
            "{\n  \"logged_in\": true,\n  \"cookie\": null,\n  \"user_info\": {\n    \"mid\": -7,\n"
            "    \"uname\": \"u\",\n    \"face\": \"f\"\n  }\n}");
}

// get_bili_cookie does not look at logged_in, so a caller that cares must ask for the status as
// well.
TEST_F(LoginStateTest, LoggedOutWithACookieStillHandsTheCookieOut) {
  write_state_file(R"({"logged_in":false,"cookie":"a=1","user_info":null})");
  load_login_state();
  EXPECT_EQ(get_bili_cookie(), "a=1");
  EXPECT_EQ(to_json(check_bili_login()), R"({"logged_in":false,"cookie":"a=1","user_info":null})");
}

// A cookie that is not in sealed form is taken as it stands, and the next save writes it sealed,
// as base64.
TEST_F(LoginStateTest, APlainCookieIsReadAndSavedBackSealed) {
  const std::string plain = "SESSDATA=plain123; Path=/";
  write_state_file(R"({"logged_in":true,"cookie":")" + plain + R"(","user_info":null})");
  load_login_state();
  EXPECT_EQ(get_bili_cookie(), plain);

  save_login_state(get_login_status());
  auto file = read_state_file();
  EXPECT_EQ(file.find("plain123"), std::string::npos) << file;
  auto stored = Json::parse(file)["cookie"].get<std::string>();
  EXPECT_TRUE(base64::decode(stored).has_value()) << stored;

  // Empties memory before the reload, so the cookie checked below must have been unsealed from the
  // file.
  logout_bili();
  write_state_file(file);
  load_login_state();
  EXPECT_EQ(get_bili_cookie(), plain);
}

// A sealed cookie that no longer opens (its key file damaged or lost, or the file
// altered): the account is logged out and nothing of the sealed text becomes a cookie.
TEST_F(LoginStateTest, ASealedCookieThatDoesNotOpenLeavesTheStateLoggedOut) {
  const std::string key_file = (velmora_dir() / "data_protection.key").string();
  struct Case {
    const char* name;
    void (*damage)(const std::string& key_file);
    // Part of the log line that tells the three causes apart: a malformed key, a wrong key and no
    // key.
    const char* reason;
  };
  const Case cases[] = {
      {"key file cut short", [](const std::string& key) { test::write_file(key, "short"); },
       "the key file is malformed"},
      {"key file replaced", [](const std::string& key) { test::write_file(key, std::string(32, 'k')); },
       "the protected data was altered or sealed under another key"},
      {"key file gone", [](const std::string& key) { std::filesystem::remove(key); },
       "open key file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Logout and an empty folder give each case a fresh, good key at the save, which is then
    // damaged.
    logout_bili();
    std::filesystem::remove_all(velmora_dir());
    save_login_state(signed_in());
    const std::string file = read_state_file();
    c.damage(key_file);
    // Taken after the save, so that the lines that follow belong to the load.
    const std::size_t before = logs.lines().size();
    load_login_state();
    EXPECT_EQ(to_json(check_bili_login()), kLoggedOut);
    EXPECT_EQ(get_bili_cookie(), std::nullopt);
    const auto lines = logs.lines();
    ASSERT_GT(lines.size(), before);
    // A short key also brings a line about its move, so the last line is compared and the count
    // need only grow.
    EXPECT_THAT(lines.back(), ::testing::StartsWith("[登录状态] Cookie无法解密，按未登录处理: "));
    EXPECT_THAT(lines.back(), ::testing::HasSubstr(c.reason));
    // Searches the log of the whole test, so no case up to here may have reported a successful
    // load.
    EXPECT_FALSE(logs.contains("已从文件加载"));
    EXPECT_EQ(read_state_file(), file) << "the login file is left as it was";
  }
}

// The damaged key is kept beside, and the next login seals under a new key.
TEST_F(LoginStateTest, ADamagedKeyFileIsSetAsideAndANewLoginSavesAgain) {
  save_login_state(signed_in());
  const auto key_file = velmora_dir() / "data_protection.key";
  test::write_file(key_file, "short");
  // Loading is enough to move the damaged key aside. The cookie sealed under it is lost, so the
  // next save starts with a new key.
  load_login_state();
  EXPECT_EQ(test::read_file(velmora_dir() / "data_protection.key.corrupt"), "short");
  EXPECT_TRUE(logs.contains("[数据保护] 密钥文件无法使用（大小不是 32 字节），已移至: " +
                            (velmora_dir() / "data_protection.key.corrupt").string()));

  save_login_state(signed_in("SESSDATA=new"));
  load_login_state();
  EXPECT_EQ(get_bili_cookie(), "SESSDATA=new");
  EXPECT_EQ(std::filesystem::file_size(key_file), 32u);
}

// Whatever stands where the key file belongs, a login is saved sealed under a new
// key and is there again at the next start; what stood there is kept beside, and
// one line says so.
TEST_F(LoginStateTest, AKeyFileThatCannotBeUsedNeverCostsTheLogin) {
  namespace fs = std::filesystem;
  const fs::path key = velmora_dir() / "data_protection.key";
  const fs::path aside = velmora_dir() / "data_protection.key.corrupt";
  struct Case {
    const char* name;
    void (*make)(const fs::path& key);
    const char* reason;
    // The type of what ends up beside the key: the thing itself, so a link stays a link.
    fs::file_type kept;
  };
  const Case cases[] = {
      {"a folder with files in it",
       [](const fs::path& k) {
         // The folder is not empty, so it has to be moved whole and its contents kept.
         fs::create_directories(k / "inside");
         test::write_file(k / "inside" / "note", "x");
       },
       "是文件夹", fs::file_type::directory},
      {"a link to itself", [](const fs::path& k) { fs::create_symlink(k.filename(), k); }, "是符号链接",
       fs::file_type::symlink},
      {"a link to a good key elsewhere",
       [](const fs::path& k) {
         // The target has a valid size, so the key is refused for being a link and for nothing
         // else. The link text is relative to the key's own folder.
         test::write_file(k.parent_path() / "elsewhere", std::string(32, 'k'));
         fs::create_symlink("elsewhere", k);
       },
       "是符号链接", fs::file_type::symlink},
      {"a pipe", [](const fs::path& k) { ASSERT_EQ(::mkfifo(k.c_str(), 0600), 0); }, "不是普通文件",
       fs::file_type::fifo},
      {"empty", [](const fs::path& k) { test::write_file(k, ""); }, "大小不是 32 字节", fs::file_type::regular},
      {"one byte too long", [](const fs::path& k) { test::write_file(k, std::string(33, 'k')); },
       "大小不是 32 字节", fs::file_type::regular},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logout_bili();
    fs::remove_all(velmora_dir());
    // make() puts its object straight into this folder, which remove_all has just taken away.
    fs::create_directories(velmora_dir());
    c.make(key);
    const std::size_t before = logs.lines().size();

    // The case name goes into the cookie, so the reload below cannot pass on a login left by
    // another case.
    save_login_state(signed_in("SESSDATA=" + std::string(c.name)));
    ASSERT_TRUE(fs::exists(state_file())) << "the login is on disk";
    // symlink_status does not follow links, so the self-link reports its type instead of an error,
    // and the new key is shown to be a regular file rather than a link to one.
    EXPECT_EQ(fs::symlink_status(aside).type(), c.kept);
    EXPECT_EQ(fs::symlink_status(key).type(), fs::file_type::regular);
    EXPECT_EQ(fs::file_size(key), 32u);
    const auto lines = logs.lines();
    // Demands exactly two new lines, which also makes the two indexes below valid: the key is
    // moved first, then the login is saved.
    ASSERT_EQ(lines.size(), before + 2) << "the move and the save";
    EXPECT_EQ(lines[before], std::string("[数据保护] 密钥文件无法使用（") + c.reason + "），已移至: " + aside.string());
    EXPECT_THAT(lines[before + 1], ::testing::StartsWith("[登录状态] 已保存到: "));

    load_login_state();  // the next start
    EXPECT_EQ(get_bili_cookie(), "SESSDATA=" + std::string(c.name));
    EXPECT_TRUE(check_bili_login().logged_in);
  }
}

// Each key that could not be used is kept, none over another.
TEST_F(LoginStateTest, EveryKeySetAsideIsKept) {
  namespace fs = std::filesystem;
  const fs::path key = velmora_dir() / "data_protection.key";
  // The folder is not emptied between rounds, so each finds the earlier files still there and must
  // take the next free name: .corrupt, then .corrupt.2, then .corrupt.3.
  for (const char* bytes : {"first", "second", "third"}) {
    fs::create_directories(velmora_dir());
    // The save of the round before left a good key here; it makes way for the bad one.
    fs::remove(key);
    test::write_file(key, bytes);
    save_login_state(signed_in());
  }
  EXPECT_EQ(test::read_file(velmora_dir() / "data_protection.key.corrupt"), "first");
  EXPECT_EQ(test::read_file(velmora_dir() / "data_protection.key.corrupt.2"), "second");
  EXPECT_EQ(test::read_file(velmora_dir() / "data_protection.key.corrupt.3"), "third");
  // The last save made a key of its own, which must still open the file.
  load_login_state();
  EXPECT_TRUE(check_bili_login().logged_in);
}

// Where nothing can be sealed, the login lasts the session and the log says so.
TEST_F(LoginStateTest, ALoginThatCannotBeSealedIsNotDroppedInSilence) {
  std::filesystem::create_directories(velmora_dir().parent_path());
  // With a plain file at the folder's path neither the key nor the login file can be created, and
  // this stops root too, which permission bits would not.
  test::write_file(velmora_dir(), "a file where the data folder belongs");
  const auto status = signed_in();
  test::EmitRecorder app;
  // Still stores the login in memory when the cookie cannot be sealed; the log line is the sign
  // that it will not outlast the program.
  complete_login(app, status);
  EXPECT_EQ(get_login_status(), status) << "this session keeps the login";
  EXPECT_TRUE(logs.contains("[登录状态] Cookie无法加密，登录只保留到程序退出: "));
}

#ifndef _WIN32
// Moving a file takes rights on its folder, not on the file, so a key that cannot be read can
// still be set aside.
TEST_F(LoginStateTest, AnUnreadableKeyFileIsSetAsideToo) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 000";
  const auto key = velmora_dir() / "data_protection.key";
  std::filesystem::create_directories(velmora_dir());
  // The size is right, so the missing read permission is the only reason to refuse it.
  test::write_file(key, std::string(32, 'k'));
  ::chmod(key.c_str(), 0);
  save_login_state(signed_in());
  EXPECT_TRUE(logs.contains("[数据保护] 密钥文件无法使用（无法读取: Permission denied），已移至: "));
  load_login_state();
  EXPECT_TRUE(check_bili_login().logged_in);
}
#endif

// Being valid base64 does not make a value sealed. This one lacks the sealed form, so it is kept
// as a plain cookie instead of logging the account out.
TEST_F(LoginStateTest, ACookieThatLooksLikeBase64ButDoesNotOpenStaysPlain) {
  write_state_file(R"({"logged_in":true,"cookie":"QUJDRA=="})");
  load_login_state();
  EXPECT_EQ(get_bili_cookie(), "QUJDRA==");
}

TEST_F(LoginStateTest, LogoutCreatesTheFolderAndLeavesNoFile) {
  // Holds because the fixture removes the folder after its own logout.
  ASSERT_FALSE(std::filesystem::exists(velmora_dir()));
  // With no file to remove, logout still succeeds and leaves the folder behind.
  logout_bili();
  EXPECT_TRUE(std::filesystem::is_directory(velmora_dir()));
  EXPECT_FALSE(std::filesystem::exists(state_file()));

  save_login_state(signed_in());
  ASSERT_TRUE(std::filesystem::exists(state_file()));
  logout_bili();
  EXPECT_FALSE(std::filesystem::exists(state_file()));
  EXPECT_EQ(to_json(check_bili_login()), kLoggedOut);
  EXPECT_EQ(get_bili_cookie(), std::nullopt);
}

// One record goes four ways: the return value, memory, the file and a single event. The event
// carries the cookie in plain text for the pages, while the file holds it sealed.
TEST_F(LoginStateTest, TheSuccessSequenceStoresSavesAndAnnouncesOneRecord) {
  test::EmitRecorder app;
  auto status = signed_in();
  auto result = complete_login(app, status);

  EXPECT_EQ(result, status);
  EXPECT_EQ(get_login_status(), status);
  const std::string compact =
      R"({"logged_in":true,"cookie":"SESSDATA=abc%2C123; Path=/; HttpOnly; bili_jct=f00",)"
      R"("user_info":{"mid":42,"uname":"测试用户","face":"https://i0.example/face.jpg"}})";
  EXPECT_EQ(to_json(result), compact);
  EXPECT_EQ(app.emitted(), (std::vector<std::pair<std::string, std::string>>{{"bili-login-success", compact}}));

  auto file = read_state_file();
  // Sealing gives a different text each time, so the stored value is read back and set into the
  // expected file text.
  auto cookie = Json::parse(file)["cookie"].get<std::string>();
  EXPECT_EQ(file,
            "{\n  \"logged_in\": true,\n  \"cookie\": \"" + cookie +
                "\",\n  \"user_info\": {\n    \"mid\": 42,\n    \"uname\": \"测试用户\",\n"
                "    \"face\": \"https://i0.example/face.jpg\"\n  }\n}");
  // File and folder are open to the user alone, since the file holds the account's cookie.
  EXPECT_EQ(mode_of(state_file()), 0600u);
  EXPECT_EQ(mode_of(velmora_dir()), 0700u);
  EXPECT_EQ(logs.lines(),
            std::vector<std::string>{"[登录状态] 已保存到: \"" + state_file().string() + "\""});
  for (const auto& entry : std::filesystem::directory_iterator(velmora_dir())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
        << "no temporary file is left behind";
  }

  // A restart reads the same account back.
  logout_bili();
  write_state_file(file);
  load_login_state();
  EXPECT_EQ(get_login_status(), status);
}

TEST_F(LoginStateTest, CompactFormEscapesTextsAndKeepsNonAscii) {
  // The smallest signed 64-bit value is written as a difference because 9223372036854775808 does
  // not fit the type before the minus applies.
  LoginStatus status{true, std::nullopt, UserInfo{-9223372036854775807 - 1, "a\"b\\c\n\x01é", ""}};
  EXPECT_EQ(to_json(status),
            "{\"logged_in\":true,\"cookie\":null,\"user_info\":{\"mid\":-9223372036854775808,"
            "\"uname\":\"a\\\"b\\\\c\\n\\u0001é\",\"face\":\"\"}}");
  // The indented form must read back to the same record, smallest mid and control character
  // included.
  auto back = login_status_from_json_text(to_json_pretty(status));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, status);
}

TEST_F(LoginStateTest, WithoutADataFolderTheFileLiesBelowTheWorkingDirectory) {
  // With both variables gone there is no place to derive a data folder from. Only the path is
  // asked for, so nothing is written to the working directory.
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  EXPECT_EQ(login_state_path(), std::filesystem::path(".") / "Velmora" / "bili_login.json");
}

}  // namespace

namespace {

// A reader may see the state before or after a login but never a mixture, such as cookie a=1 with
// user 2. The default status is allowed too, as the first read may come before the first login.
TEST_F(LoginStateTest, ReadersDuringALoginSeeOneStateWhole) {
  test::EmitRecorder app;
  const LoginStatus first{true, "a=1", UserInfo{1, "first", "f1"}};
  const LoginStatus second{true, "b=2", UserInfo{2, "second", "f2"}};
  // Atomic because one thread sets it while the other polls it.
  std::atomic<bool> done{false};
  std::thread writer([&] {
    // Starts with second at i = 0 and alternates, so each login changes every field except
    // logged_in and a half-written record would match neither.
    for (int i = 0; i < 50; ++i) complete_login(app, i % 2 ? first : second);
    done = true;
  });
  int reads = 0;
  while (!done) {
    auto seen = check_bili_login();
    ASSERT_TRUE(seen == LoginStatus{} || seen == first || seen == second) << to_json(seen);
    ++reads;
  }
  writer.join();
  // Fails if the writer finished before a single read, in which case the loop would have shown
  // nothing.
  EXPECT_GT(reads, 0);
}

}  // namespace

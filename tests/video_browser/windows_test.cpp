// The browser windows as the sync page opens, polls and closes them, and as remote
// pages navigate in them and ask for new windows.
#include <gtest/gtest.h>

#include <thread>

#include "browser_fixture.h"
#include "video_browser/fullscreen_block.h"

namespace velmora::video_browser::test {
namespace {

using namespace std::chrono_literals;

// Adds nothing of its own: the helpers and members that the tests below use undeclared, such as
// open_video, window, lines_with, waits_ and keep_browsers_, come from BrowserTest.
class WindowsTest : public BrowserTest {};

// Keeps the lines that begin with the tag, in their logged order. rfind with position 0 can match
// at the start alone, so a line that mentions the tag further in is left out.
std::vector<std::string> tagged(const std::vector<std::string>& lines, const std::string& tag) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (l.rfind(tag, 0) == 0) out.push_back(l);
  return out;
}

// The window's operations, leaving out the script evaluations that follow each
// navigation on threads of their own.
std::vector<std::string> operations(const fw::headless::WindowRecord& w) {
  std::vector<std::string> out;
  for (const auto& op : w.operations)
    if (op != "eval") out.push_back(op);
  return out;
}

// Compares whole entries, so the target must be spelled as it was passed on: "about:blank" does
// not match an entry for "about:blank#blocked".
bool navigated_to(const fw::headless::WindowRecord& w, const std::string& target) {
  auto ops = operations(w);
  return std::find(ops.begin(), ops.end(), "navigate(" + target + ")") != ops.end();
}

// Flattens a menu into one line so that a single comparison covers order, ids and texts. A
// separator is tested first, then a close item, which shows "close:" in place of an id; an
// ordinary item gives "id:text".
std::string menu_text(const fw::Menu& menu) {
  std::string out;
  for (const auto& item : menu.items) {
    if (!out.empty()) out += " | ";
    out += item.separator ? "---" : item.close_window ? "close:" + item.text : item.id + ":" + item.text;
  }
  return out;
}

TEST_F(WindowsTest, EachWindowIsBuiltWithItsSettingsMenuAndHandlers) {
  open_bilibili();
  open_video("https://www.youtube.com");
  struct Expected {
    const char* label;
    const char* url;
    const char* title;
    const char* menu;
  };
  const Expected expected[] = {
      {"bilibili-browser", "https://www.bilibili.com/", "哔哩哔哩 - 选择视频",
       "sync-to-wallpaper:📺 同步当前视频到壁纸 | --- | close:关闭"},
      {"video-browser", "https://www.youtube.com/", "视频平台 - 选择视频",
       "sync-embed-to-wallpaper:📺 使用嵌入式播放器 | sync-webpage-to-wallpaper:🌐 使用直接网页 | --- | close:关闭"},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.label);
    auto w = window(e.label);
    EXPECT_EQ(w.url, e.url);
    EXPECT_EQ(w.title, e.title);
    // ASSERT rather than EXPECT, because the next two lines dereference the optional. The menu
    // check further down is fatal for the same reason.
    ASSERT_TRUE(w.size);
    EXPECT_EQ(w.size->width, 1200);
    EXPECT_EQ(w.size->height, 800);
    EXPECT_TRUE(w.config.center);
    EXPECT_TRUE(w.visible);
    EXPECT_TRUE(w.focused);
    EXPECT_TRUE(w.config.decorations);
    EXPECT_FALSE(w.config.transparent || w.config.fullscreen || w.config.skip_taskbar);
    ASSERT_TRUE(w.config.menu);
    EXPECT_EQ(menu_text(*w.config.menu), e.menu);
    EXPECT_TRUE(w.config.on_navigation && w.config.on_new_window && w.config.on_menu_event);
    // An outside address: no page bridge.
    EXPECT_FALSE(w.bridge);
    // The exact list also shows that a first opening neither closes nor navigates anything.
    // Evaluations have to be filtered out here, since their threads may or may not have run by
    // now.
    EXPECT_EQ(operations(w), (std::vector<std::string>{"show", "set_focus"}));
  }
  // The whole sequence is compared, so the order counts too: on_navigation comes before the line
  // that reports the window as built, which means the handler sees the first address during the
  // build.
  EXPECT_EQ(tagged(log_->lines(), "[BILIBILI]"),
            (std::vector<std::string>{"[BILIBILI] ========== 开始打开哔哩哔哩窗口 ==========",
                                      "[BILIBILI] 检查是否存在旧窗口...", "[BILIBILI] 没有发现旧窗口",
                                      "[BILIBILI] 开始创建新窗口...",
                                      "[BILIBILI] on_navigation: https://www.bilibili.com/",
                                      "[BILIBILI] 窗口创建成功!", "[BILIBILI] 设置窗口显示...",
                                      "[BILIBILI] 窗口已显示并聚焦",
                                      "[BILIBILI] ========== 窗口创建完成 =========="}));
  EXPECT_EQ(tagged(log_->lines(), "[VIDEO_BROWSER]"),
            (std::vector<std::string>{"[VIDEO_BROWSER] ========== 开始打开视频平台窗口 ==========",
                                      "[VIDEO_BROWSER] 目标URL: https://www.youtube.com/",
                                      "[VIDEO_BROWSER] on_navigation: https://www.youtube.com/",
                                      "[VIDEO_BROWSER] 窗口创建成功!",
                                      "[VIDEO_BROWSER] ========== 窗口创建完成 =========="}));
}

TEST_F(WindowsTest, AnOpeningReplacesTheWindowOfItsLabel) {
  open_bilibili();
  open_video("https://www.youtube.com/");
  open_bilibili();
  open_video("https://www.iqiyi.com/");
  // The history lists windows in the order they were built and keeps destroyed ones. Index 0 is
  // the control window, so index 1 is the first Bilibili window even after its replacement exists.
  auto history = app_->window_history();
  std::vector<std::string> built;
  for (const auto& w : history) built.push_back(w.config.label + (w.destroyed ? " gone" : " live"));
  EXPECT_EQ(built, (std::vector<std::string>{"control live", "bilibili-browser gone", "video-browser gone",
                                              "bilibili-browser live", "video-browser live"}));
  // The old window left through a close request, and nothing was done to it afterwards.
  EXPECT_EQ(operations(history[1]).back(), "close");
  EXPECT_EQ(window("video-browser").url, "https://www.iqiyi.com/");
  // One 300 ms wait for each of the two replacements; the two first openings had nothing to wait
  // for.
  EXPECT_EQ(waits_->count(300), 2u);
  EXPECT_EQ(lines_with("发现旧窗口，准备关闭...").size(), 2u);
  EXPECT_EQ(lines_with("[BILIBILI] 旧窗口关闭成功").size(), 1u);
  EXPECT_EQ(lines_with("[VIDEO_BROWSER] 发现旧窗口，准备关闭...").size(), 1u);
  // Two windows were built under each label but one of each was destroyed, so a second line here
  // would mean that the replacement had gone as well.
  EXPECT_EQ(lines_with("[BILIBILI] 窗口已关闭(Destroyed)").size(), 1u);
  EXPECT_EQ(lines_with("[VIDEO_BROWSER] 窗口已关闭(Destroyed)").size(), 1u);
}

TEST_F(WindowsTest, AnOldWindowThatStaysMakesTheBuildFail) {
  open_bilibili();
  // From here a close request leaves the window in place, so its label is still taken when the new
  // build starts.
  keep_browsers_ = true;
  auto out = call("open_bilibili_browser");
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.text, "创建窗口失败: a window with label `bilibili-browser` already exists");
  EXPECT_EQ(lines_with("[BILIBILI] 窗口创建失败: ").size(), 1u);
  // The control window and the first Bilibili window: the failed build adds no record.
  EXPECT_EQ(app_->window_history().size(), 2u);
}

TEST_F(WindowsTest, OnlyAbsoluteWebAddressesOpenAVideoWindow) {
  // The first nine do not parse as web addresses, each with its own reason; the last five are
  // refused for their scheme, whatever follows it.
  const std::pair<const char*, const char*> refused[] = {
      {"www.youtube.com", "URL解析失败: relative URL without a base"},
      {"", "URL解析失败: relative URL without a base"},
      {"http://", "URL解析失败: empty host"},
      {"https://a.example:99999/", "URL解析失败: invalid port number"},
      {"https://[::1/", "URL解析失败: invalid IPv6 address"},
      {"https://exa^mple.com/", "URL解析失败: invalid domain character"},
      {"https://300.1.1.1/", "URL解析失败: invalid IPv4 address"},
      {"https://-例.com/", "URL解析失败: invalid international domain name"},
      {"http://xn--a.com/", "URL解析失败: invalid international domain name"},
      {"ftp://a.example/", "URL解析失败: not an http or https address"},
      {"velmora://localhost/control/index.html", "URL解析失败: not an http or https address"},
      {"javascript:alert(1)", "URL解析失败: not an http or https address"},
      {"file:///etc/passwd", "URL解析失败: not an http or https address"},
      {"data:text/html,x", "URL解析失败: not an http or https address"},
  };
  for (const auto& [url, text] : refused) {
    auto out = call("open_video_browser", Json{{"url", url}});
    EXPECT_FALSE(out.ok) << url;
    EXPECT_EQ(out.text, text) << url;
  }
  // A refusal comes before any window is built, so the label is still free after the whole table.
  EXPECT_FALSE(app_->window("video-browser"));
  // A missing or mistyped argument gets the command layer's text, not the "URL解析失败" of an address
  // that was read but refused.
  EXPECT_EQ(call("open_video_browser").text,
            "invalid args `url` for command `open_video_browser`: command open_video_browser missing required key url");
  EXPECT_EQ(call("open_video_browser", Json{{"url", 7}}).text,
            "invalid args `url` for command `open_video_browser`: invalid type: integer `7`, expected a string");

  // What is opened is the parsed form: outer blanks are dropped, scheme and host are lowercased,
  // the inner space becomes %20 and ü its UTF-8 bytes %C3%BC.
  open_video(" HTTPS://Www.Example.COM/a b?q=ü ");
  EXPECT_EQ(window("video-browser").url, "https://www.example.com/a%20b?q=%C3%BC");
}

TEST_F(WindowsTest, NewWindowsOpenInPlaceOnlyForWebAddresses) {
  open_bilibili();
  open_video("https://site.example/");
  const std::pair<const char*, bool> targets[] = {
      {"https://other.example/watch?v=1", true},
      {"http://127.0.0.1:9/x", true},
      {"about:blank#blocked", false},
      {"about:blank", false},
      {"javascript:alert(document.cookie)", false},
      {"data:text/html,<script>x</script>", false},
      {"blob:https://site.example/5f1e", false},
      {"file:///etc/passwd", false},
      {"velmora://localhost/control/index.html", false},
      {"VELMORA://localhost/control/index.html", false},
      {"asset://localhost/%2Fetc%2Fpasswd", false},
      {"", false},
  };
  for (const char* label : {"bilibili-browser", "video-browser"}) {
    for (const auto& [target, opens] : targets) {
      SCOPED_TRACE(std::string(label) + " " + target);
      std::string before = window(label).url;
      // The request itself succeeds for refused targets too; the refusal shows only in the window
      // staying where it was.
      ASSERT_TRUE(app_->page_open_window(label, target).ok());
      auto w = window(label);
      EXPECT_EQ(w.url, opens ? target : before);
      // The targets differ from one another, so an entry left by an earlier round cannot be taken
      // for this one.
      EXPECT_EQ(navigated_to(w, target), opens);
    }
  }
  EXPECT_EQ(app_->window_history().size(), 3u);  // never a second window
  // Refused requests are logged as well: one line for each of the twelve targets under each tag.
  EXPECT_EQ(lines_with("[BILIBILI] on_new_window: ").size(), std::size(targets));
  EXPECT_EQ(lines_with("[VIDEO_BROWSER] on_new_window: ").size(), std::size(targets));
  // Two accepted targets in two windows make four navigations, yet two of these lines are
  // expected: not each navigation in place is logged with this text. The next check finds one of
  // them under the Bilibili tag.
  EXPECT_EQ(lines_with("在当前窗口导航到: ").size(), 2u);
  EXPECT_EQ(lines_with("[BILIBILI] 在当前窗口导航到: http://127.0.0.1:9/x").size(), 1u);
  // A script address is cut to its scheme in the log, so the code after "javascript:" does not
  // appear. One line comes from each window.
  EXPECT_EQ(lines_with("on_new_window: javascript:…").size(), 2u);
}

TEST_F(WindowsTest, EveryNavigationGoesAheadAndLogsNoSessionValues) {
  open_video("https://site.example/");
  for (const char* target : {"https://passport.example/login?token=s3cr3t#sid=9", "http://other.example/a"}) {
    auto moved = app_->page_navigate("video-browser", target);
    ASSERT_TRUE(moved.ok());
    EXPECT_TRUE(*moved) << target;
  }
  // The path stays readable while the query and the fragment are each replaced by an ellipsis. The
  // two checks below search the whole log, so the values may not turn up under another tag either.
  EXPECT_EQ(lines_with("[VIDEO_BROWSER] on_navigation: https://passport.example/login?…#…").size(), 1u);
  EXPECT_FALSE(log_->contains("s3cr3t"));
  EXPECT_FALSE(log_->contains("sid=9"));
}

// An address of a scheme the engine does not show would go to the desktop's opener and
// start whatever program claims it: no page, outside or ours, gets that far.
TEST_F(WindowsTest, NoPageOpensAnAddressThatTheDesktopWouldHandOnToAProgram) {
  open_video("https://site.example/");
  for (const char* target : {"mailto:someone@example.com", "steam://run/10", "ms-settings:display",
                             "velmoratest://open/this", "bilibili://video/170001"}) {
    // The control window shows one of the program's own pages, so the refusal is checked for both
    // kinds of window.
    for (const char* label : {"video-browser", "control"}) {
      auto moved = app_->page_navigate(label, target);
      ASSERT_TRUE(moved.ok()) << label;
      EXPECT_FALSE(*moved) << label << " " << target;
    }
  }
  // The refusal happens before the window's own handler is reached, which would have logged the
  // address.
  EXPECT_TRUE(lines_with("on_navigation: mailto").empty());
  EXPECT_EQ(app_->get_window("video-browser")->url().value(), "https://site.example/");
}

TEST_F(WindowsTest, TheFullscreenScriptFollowsEachNavigationASecondLater) {
  // Holds the threads inside their waits until release(), so the test does not depend on a real
  // second passing.
  waits_->held = true;
  open_video("https://site.example/");
  ASSERT_TRUE(app_->page_navigate("video-browser", "https://site.example/a").ok());
  ASSERT_TRUE(app_->page_navigate("video-browser", "https://site.example/b").ok());
  // Three navigations, three threads, each in its one-second wait.
  for (int i = 0; i < 500 && waits_->count(1000) < 3; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(waits_->count(1000), 3u);
  // Gives a thread that ignored the wait time to evaluate its script; checking at once could pass
  // merely because it was early.
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(window("video-browser").scripts.empty());
  waits_->release();
  // Polls for up to 500 × 10 ms, as the released threads finish in their own time.
  for (int i = 0; i < 500 && window("video-browser").scripts.size() < 3; ++i) std::this_thread::sleep_for(10ms);
  auto w = window("video-browser");
  // One copy for the first load and one for each of the two later navigations: runs that wait at
  // the same time are not merged.
  EXPECT_EQ(w.scripts, std::vector<std::string>(3, kFullscreenBlockScript));

  // A thread whose window closed during its wait ends without effect.
  waits_->held = true;
  ASSERT_TRUE(app_->page_navigate("video-browser", "https://site.example/c").ok());
  // The count runs on from the first part, so the fourth wait belongs to the navigation to /c.
  for (int i = 0; i < 500 && waits_->count(1000) < 4; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(app_->user_close("video-browser").ok());
  waits_->release();
  // There is no event to wait for when nothing should happen, so a fixed pause lets the thread
  // wake and find its window gone.
  std::this_thread::sleep_for(100ms);
  // The record of a closed window can still be read, and it holds the three earlier scripts
  // without a fourth.
  EXPECT_EQ(window("video-browser").scripts.size(), 3u);
}

TEST_F(WindowsTest, ThePollAndTheCloseButtonWorkOnTheWindowThePageOpened) {
  // With no window open, the poll answers false and closing still succeeds.
  EXPECT_EQ(call("check_bilibili_window_status").text, "false");
  EXPECT_EQ(call("close_bilibili_browser").text, "null");
  EXPECT_EQ(lines_with("关闭哔哩哔哩浏览器窗口...").size(), 1u);

  open_video("https://www.bilibili.com/");
  // The status command also covers the general video window when no Bilibili window exists.
  EXPECT_EQ(call("check_bilibili_window_status").text, "true");
  ASSERT_TRUE(app_->get_window("video-browser")->hide().ok());
  // A hidden window counts as closed for the poll, though it still exists and the close below
  // removes it.
  EXPECT_EQ(call("check_bilibili_window_status").text, "false");
  EXPECT_EQ(call("close_bilibili_browser").text, "null");
  EXPECT_FALSE(app_->get_window("video-browser"));
  EXPECT_EQ(call("check_bilibili_window_status").text, "false");

  // With both open, the Bilibili window is the one acted on.
  open_video("https://www.youtube.com/");
  open_bilibili();
  ASSERT_TRUE(app_->get_window("bilibili-browser")->hide().ok());
  // The hidden Bilibili window decides the answer; the poll does not fall back to the visible
  // video window while the other exists.
  EXPECT_EQ(call("check_bilibili_window_status").text, "false");
  EXPECT_EQ(call("close_bilibili_browser").text, "null");
  EXPECT_FALSE(app_->get_window("bilibili-browser"));
  EXPECT_TRUE(app_->get_window("video-browser"));
  EXPECT_EQ(call("check_bilibili_window_status").text, "true");

  keep_browsers_ = true;
  EXPECT_EQ(call("close_bilibili_browser").text, "null");  // a request, not a wait
  EXPECT_TRUE(app_->get_window("video-browser"));
}

TEST_F(WindowsTest, TheCloseItemClosesTheWindowAndStartsNoTask) {
  open_video("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
  open_bilibili();
  for (const char* label : {"video-browser", "bilibili-browser"}) {
    ASSERT_TRUE(app_->choose_window_menu(label, "close").ok());
    EXPECT_TRUE(window(label).destroyed) << label;
  }
  // Lets outstanding work finish first, since the checks below include two for things that must be
  // absent.
  settle();
  EXPECT_EQ(lines_with("窗口已关闭(Destroyed)").size(), 2u);
  EXPECT_TRUE(lines_with("菜单点击").empty());
  EXPECT_TRUE(app_->emitted().empty());
}

TEST_F(WindowsTest, AWindowOnAnOutsideAddressNeverGetsThePageApi) {
  open_video("https://site.example/");
  // The call is left without an answer, rather than answered with an error.
  EXPECT_FALSE(app_->call("video-browser", "check_bilibili_window_status").settled);
  // Not even once the program itself has put one of our pages into it.
  ASSERT_TRUE(app_->get_window("video-browser")->navigate("velmora://localhost/control/index.html").ok());
  EXPECT_EQ(window("video-browser").url, "velmora://localhost/control/index.html");
  // The address has changed but the window was built for an outside page, and that still decides:
  // within 300 ms there is no answer, and listening fails too.
  EXPECT_FALSE(app_->call("video-browser", "check_bilibili_window_status", "{}", true, 300ms).settled);
  EXPECT_FALSE(app_->listen("video-browser", "config-changed").ok());
  // The page itself cannot get there at all.
  open_bilibili();
  // This time the page asks, not the program, and the navigation is refused.
  auto moved = app_->page_navigate("bilibili-browser", "velmora://localhost/control/index.html");
  ASSERT_TRUE(moved.ok());
  EXPECT_FALSE(*moved);
}

}  // namespace
}  // namespace velmora::video_browser::test

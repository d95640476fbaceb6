#include "bili_login/login_state.h"

#include <mutex>
#include <system_error>

#include "bili_login/account.h"
#include "platform/base64.h"
#include "platform/atomic_file.h"
#include "platform/data_protection.h"
#include "platform/known_folder.h"
#include "platform/log.h"
#include "platform/stored_file.h"
#include "platform/text_file.h"
#include "platform/utf8.h"

namespace velmora::bili_login {
namespace {

struct SharedLoginState {
  std::mutex mutex;
  LoginStatus status;
};

SharedLoginState& BILI_LOGIN_STATE() {
  static SharedLoginState state;  // thread-safe first use, starts logged out
  return state;
}

// The folder with every missing level, the folder itself readable by the user
// only. Errors are reported, the caller decides.
Status make_private_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return err(ec.message());
#ifndef _WIN32
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, ec);
  if (ec) return err(ec.message());
#endif
  return {};
}

// A cookie that is not Base64, or not in the sealed form, is a plain cookie text
// (files written before the cookie was sealed). A sealed one that does not open is
// no cookie at all: its text sent to the site would only look like a login.
Result<std::string> open_cookie(const std::string& stored) {
  auto sealed = base64::decode(stored);
  if (!sealed || !data_protection::is_protected(*sealed)) return stored;
  auto plain = data_protection::unprotect(*sealed);
  if (!plain) return err(plain.error());
  if (!is_valid_utf8(*plain)) return err("stream did not contain valid UTF-8");
  return *plain;
}

std::string quoted(const std::filesystem::path& path) {
  std::string out = "\"";
  for (char c : path.string()) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

}  // namespace

std::filesystem::path login_state_path() {
  return known_folder::velmora_dir() / "bili_login.json";
}

void load_login_state() {
  auto path = login_state_path();
  std::error_code ec;
  auto metadata = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(metadata)) return;  // no file: nothing to load
  // A pipe or a device in its place would hold up the start: it goes aside instead.
  if (stored_file::set_aside_if_not_a_file(path, "[登录状态] 登录状态文件")) return;
  auto text = text_file::read(path);
  if (!text) {
    log::line("[登录状态] 读取文件失败: " + text.error());
    return;
  }
  auto status = login_status_from_json_text(*text);
  if (!status) {
    log::line("[登录状态] 解析文件失败: " + status.error());
    return;
  }
  if (status->cookie) {
    auto cookie = open_cookie(*status->cookie);
    if (!cookie) {
      log::line("[登录状态] Cookie无法解密，按未登录处理: " + cookie.error());
      return;
    }
    status->cookie = std::move(*cookie);
  }
  log::line("[登录状态] 已从文件加载");
  auto& shared = BILI_LOGIN_STATE();
  std::lock_guard lock(shared.mutex);
  shared.status = std::move(*status);
}

void save_login_state(const LoginStatus& status) {
  auto path = login_state_path();
  (void)make_private_folder(path.parent_path());
  std::error_code ec;
  if (!status.logged_in) {
    std::filesystem::remove(path, ec);
    return;
  }
  LoginStatus stored = status;
  if (stored.cookie) {
    auto sealed = data_protection::protect(*stored.cookie);
    if (!sealed) {
      // The cookie never goes to disk in the clear; a stale file would show an
      // account that is no longer the current one.
      log::line("[登录状态] Cookie无法加密，登录只保留到程序退出: " + sealed.error());
      std::filesystem::remove(path, ec);
      return;
    }
    stored.cookie = base64::encode(*sealed);
  }
  if (atomic_file::write(path, to_json_pretty(stored), atomic_file::Access::OwnerOnly)) {
    log::line("[登录状态] 已保存到: " + quoted(path));
  }
}

LoginStatus get_login_status() {
  auto& shared = BILI_LOGIN_STATE();
  std::lock_guard lock(shared.mutex);
  return shared.status;
}

std::optional<std::string> get_bili_cookie() {
  auto& shared = BILI_LOGIN_STATE();
  std::lock_guard lock(shared.mutex);
  return shared.status.cookie;
}

LoginStatus check_bili_login() { return get_login_status(); }

void logout_bili() {
  auto& shared = BILI_LOGIN_STATE();
  std::lock_guard lock(shared.mutex);
  shared.status = LoginStatus{};
  save_login_state(shared.status);
}

LoginStatus complete_login(fw::App& app, const LoginStatus& status) {
  {
    auto& shared = BILI_LOGIN_STATE();
    std::lock_guard lock(shared.mutex);
    shared.status.cookie = status.cookie;
    shared.status.user_info = status.user_info;
    shared.status.logged_in = status.logged_in;
  }
  save_login_state(status);
  app.emit("bili-login-success", to_json(status));
  return status;
}

Result<LoginStatus> finish_login(fw::App& app, const std::string& cookie) {
  if (cookie.empty()) return err("未能获取到登录Cookie");
  auto status = fetch_bili_user_info(cookie);
  if (!status) return err(status.error());
  if (!status->logged_in) return err("Cookie验证失败");
  return complete_login(app, *status);
}

}  // namespace velmora::bili_login

#include "bili_login/login_state.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>

#include "bili_login/base64.h"
#include "bili_login/private_file.h"
#include "platform/data_protection.h"
#include "platform/known_folder.h"
#include "platform/log.h"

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

std::string os_error(int code) {
  return std::generic_category().message(code) + " (os error " + std::to_string(code) + ")";
}

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t extra;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= s.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += extra + 1;
  }
  return true;
}

Result<std::string> read_text_file(const std::filesystem::path& path) {
#ifdef _WIN32
  std::FILE* raw = _wfopen(path.c_str(), L"rb");
#else
  std::FILE* raw = std::fopen(path.c_str(), "rb");
#endif
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file(raw, &std::fclose);
  if (!file) return err(os_error(errno));
  std::string text;
  char buffer[8192];
  for (;;) {
    std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
    text.append(buffer, n);
    if (n < sizeof buffer) {
      if (std::ferror(file.get())) return err(os_error(errno));
      break;
    }
  }
  if (!valid_utf8(text)) return err("stream did not contain valid UTF-8");
  return text;
}

// A cookie that is not Base64, or that does not open, is a plain cookie text
// (files written before the cookie was sealed).
std::string open_cookie(const std::string& stored) {
  auto sealed = base64_decode(stored);
  if (!sealed) return stored;
  auto plain = data_protection::unprotect(*sealed);
  if (!plain || !valid_utf8(*plain)) return stored;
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
  auto text = read_text_file(path);
  if (!text) {
    log::line("[登录状态] 读取文件失败: " + text.error());
    return;
  }
  auto status = login_status_from_json_text(*text);
  if (!status) {
    log::line("[登录状态] 解析文件失败: " + status.error());
    return;
  }
  if (status->cookie) status->cookie = open_cookie(*status->cookie);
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
      std::filesystem::remove(path, ec);
      return;
    }
    stored.cookie = base64_encode(*sealed);
  }
  if (write_private_file(path, to_json_pretty(stored))) {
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

}  // namespace velmora::bili_login

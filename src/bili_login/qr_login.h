// Signing in by scanning a QR code with the site's app: a new code, one check of
// how far it has come, and a command that keeps checking until an end.
#pragma once

#include <optional>
#include <string>

#include "bili_login/login_status.h"
#include "framework/framework.h"
#include "platform/result.h"

namespace velmora::bili_login {

struct QrCodeInfo {
  std::string url;  // what the QR image encodes
  std::string key;  // names the code at the site
};

struct QrCodeStatus {
  std::string status;  // "waiting", "scanned", "expired", "success", "error"
  std::string message;
  std::optional<LoginStatus> login_status;  // with "success" only
};

std::string serialize_qr_code_info(const QrCodeInfo& info);
std::string serialize_qr_code_status(const QrCodeStatus& status);

Result<QrCodeInfo> get_qr_code();

// One poll. Every answer of the site about the code is a status; only a failed
// request or an unreadable answer is an error.
Result<QrCodeStatus> check_qr_code_status(fw::App& app, const std::string& key);

// Up to 180 polls one second apart; the stored login, or an error text.
Result<LoginStatus> poll_qr_code_status(fw::App& app, const std::string& key);

}  // namespace velmora::bili_login

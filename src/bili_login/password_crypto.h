// The password as the site wants it: hash followed by password, encrypted with
// RSAES-PKCS1-v1_5 under the site's PEM key, in Base64.
#pragma once

#include <string>

#include "platform/result.h"

namespace velmora::bili_login {

// A key text containing "RSA PUBLIC KEY" is read as PKCS#1, any other as
// SubjectPublicKeyInfo. Errors: "解析PKCS#1公钥失败: …", "解析PKCS#8公钥失败: …",
// "加密失败: …".
Result<std::string> encrypt_password(const std::string& password, const std::string& hash,
                                     const std::string& key);

}  // namespace velmora::bili_login

/*
 * Encrypts a password for login: the hash is put before it, the PEM key is decoded, and the RSA
 * result is returned as Base64. OpenSSL reports failures through a per-thread error queue, so each
 * stage clears the queue first and reads it only after failing. The smart pointers free the key
 * and context on every return.
 */
#include "bili_login/password_crypto.h"

#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <memory>

#include "platform/base64.h"

namespace velmora::bili_login {
namespace {

using Pkey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

// The newest entry of OpenSSL's error queue (the queue is emptied).
std::string openssl_error(const char* fallback) {
  // ERR_get_error hands out the oldest entry first and 0 once the queue is empty, so the last
  // non-zero code is the newest.
  unsigned long code = 0, last = 0;
  while ((code = ERR_get_error()) != 0) last = code;
  if (!last) return fallback;
  char text[256];
  ERR_error_string_n(last, text, sizeof text);
  return text;
}

Result<Pkey> read_public_key(const std::string& pem, const char* structure) {
  ERR_clear_error();
  EVP_PKEY* key = nullptr;
  OSSL_DECODER_CTX* ctx = OSSL_DECODER_CTX_new_for_pkey(&key, "PEM", structure, "RSA",
                                                        EVP_PKEY_PUBLIC_KEY, nullptr, nullptr);
  if (!ctx) return err(openssl_error("no PEM decoder"));
  // The decoder moves this pointer and lowers left as it reads, so it works on copies and pem
  // stays untouched.
  auto* data = reinterpret_cast<const unsigned char*>(pem.data());
  std::size_t left = pem.size();
  bool ok = OSSL_DECODER_from_data(ctx, &data, &left) == 1 && key;
  OSSL_DECODER_CTX_free(ctx);
  if (!ok) {
    // The key may be null or already filled here; EVP_PKEY_free accepts both.
    EVP_PKEY_free(key);
    return err(openssl_error("no RSA public key in the PEM text"));
  }
  return Pkey(key, EVP_PKEY_free);
}

}  // namespace

Result<std::string> encrypt_password(const std::string& password, const std::string& hash,
                                     const std::string& key) {
  const std::string plaintext = hash + password;
  // A PKCS#1 header reads "BEGIN RSA PUBLIC KEY", the other form "BEGIN PUBLIC KEY", which lacks
  // the searched text. The choice sets both the structure to decode and the error wording.
  bool pkcs1 = key.find("RSA PUBLIC KEY") != std::string::npos;
  auto public_key = read_public_key(key, pkcs1 ? "type-specific" : "SubjectPublicKeyInfo");
  if (!public_key) {
    return err((pkcs1 ? "解析PKCS#1公钥失败: " : "解析PKCS#8公钥失败: ") + public_key.error());
  }

  ERR_clear_error();
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, public_key->get(), nullptr), EVP_PKEY_CTX_free);
  std::size_t size = 0;
  auto* in = reinterpret_cast<const unsigned char*>(plaintext.data());
  // The chain stops at the first failure, a null context included. The last call has no output
  // buffer and only asks for the size needed: 128 bytes for a 1024-bit key. This padding takes at
  // least 11 of them, leaving at most 117 for hash and password together.
  bool ready = ctx && EVP_PKEY_encrypt_init(ctx.get()) == 1 &&
               EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1 &&
               EVP_PKEY_encrypt(ctx.get(), nullptr, &size, in, plaintext.size()) == 1;
  std::string cipher(size, '\0');
  bool ok = ready && EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(cipher.data()),
                                      &size, in, plaintext.size()) == 1;
  if (!ok) return err("加密失败: " + openssl_error("RSA encryption refused"));
  // The second call set size to the bytes really written. The padding is random, so the same input
  // gives a different text each time.
  cipher.resize(size);
  return base64::encode(cipher);
}

}  // namespace velmora::bili_login

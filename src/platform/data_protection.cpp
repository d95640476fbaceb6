/*
 * Seals and opens small secrets, through the system's own calls on Windows and through libsecret
 * plus OpenSSL elsewhere. In the second branch protect asks service_key for a key, falls back to
 * file_key when that fails, and seal records the source in the fifth byte. unprotect checks the
 * form, fetches the key from the recorded source alone and hands both to open_sealed. Only protect
 * may create a key. One mutex covers fetching the key and the encryption, so threads of this
 * process cannot both make a first key.
 */
#include "platform/data_protection.h"

#ifdef _WIN32

#include <windows.h>
#include <dpapi.h>

namespace velmora::data_protection {
namespace {

// Has to run straight after the failed call, before another system call replaces the thread's
// error code.
std::string last_error(const char* call) {
  return std::string(call) + " failed (os error " + std::to_string(GetLastError()) + ")";
}

}  // namespace

Result<std::string> protect(std::string_view plain) {
  DATA_BLOB in{static_cast<DWORD>(plain.size()),
               reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
  DATA_BLOB out{};
  // With the UI forbidden, the call fails where it would otherwise show a prompt. The system
  // allocates the output, which is why it is copied and then released with LocalFree.
  if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return err(last_error("CryptProtectData"));
  }
  std::string sealed(reinterpret_cast<const char*>(out.pbData), out.cbData);
  LocalFree(out.pbData);
  return sealed;
}

// Every blob the data-protection API writes starts with its version (1) and the
// provider's identifier, df9d8cd0-1501-11d1-8c7a-00c04fc297eb.
bool is_protected(std::string_view bytes) {
  // The length is given because the literal holds zero bytes, at which a plain C string would end.
  // substr cuts off at the end of shorter input, which then compares unequal.
  static constexpr std::string_view kBlobHeader(
      "\x01\x00\x00\x00\xd0\x8c\x9d\xdf\x01\x15\xd1\x11\x8c\x7a\x00\xc0\x4f\xc2\x97\xeb", 20);
  return bytes.substr(0, kBlobHeader.size()) == kBlobHeader;
}

Result<std::string> unprotect(std::string_view sealed) {
  DATA_BLOB in{static_cast<DWORD>(sealed.size()),
               reinterpret_cast<BYTE*>(const_cast<char*>(sealed.data()))};
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out)) {
    return err(last_error("CryptUnprotectData"));
  }
  std::string plain(reinterpret_cast<const char*>(out.pbData), out.cbData);
  LocalFree(out.pbData);
  return plain;
}

}  // namespace velmora::data_protection

#else

#include <fcntl.h>
#include <libsecret/secret.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/known_folder.h"
#include "platform/stored_file.h"

namespace velmora::data_protection {
namespace {

// Sealed layout: magic, where the key lives, nonce, ciphertext, tag. The first
// five bytes are authenticated too, so the key source cannot be swapped.
constexpr std::string_view kMagic = "VDP1";
constexpr char kServiceKey = 'S';
constexpr char kFileKey = 'F';
// Four bytes of magic and one for the key source.
constexpr std::size_t kHeader = 5;
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
constexpr const char* kPurpose = "data-protection-key";

// libsecret's synchronous calls each run a main loop of their own; one at a time.
std::mutex mutex;

// Lookup and store must both use this schema and the same purpose value, or a stored key is not
// found again. It is static so that the returned pointer stays valid.
const SecretSchema* schema() {
  static const SecretSchema s = {
      "app.velmora.DataProtection",
      SECRET_SCHEMA_NONE,
      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
  };
  return &s;
}

// Takes over the error and frees it, so the caller must not use it afterwards; null gives a
// general text.
std::string take_message(GError* error) {
  std::string text = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

std::string to_hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// Reverses to_hex and so takes lower-case digits only: "0a" gives the byte 0 * 16 + 10 = 10. An
// odd length or another character gives nullopt, and empty text gives an empty string.
std::optional<std::string> from_hex(std::string_view text) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  if (text.size() % 2) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int hi = nibble(text[i]), lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

Result<std::string> random_key() {
  std::string key(kKeyBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), static_cast<int>(key.size())) != 1) {
    return err("no random bytes");
  }
  return key;
}

// The key kept by the Secret Service; made and stored there on first use when create.
Result<std::string> service_key(bool create) {
  GError* error = nullptr;
  // A session bus that goes away must not end the program (GLib's default for the
  // shared connection); the key file then takes over.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) return err(take_message(error));
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  g_object_unref(bus);

  // Only an unlocked default keyring is used: unlocking or creating one would
  // raise a password prompt, and a background program must not wait on one.
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  if (!service) return err(take_message(error));
  SecretCollection* collection = secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  g_object_unref(service);
  // A null collection without an error means that no default keyring is set, so error may be null
  // here.
  if (!collection) return err(error ? take_message(error) : "no default keyring");
  bool locked = secret_collection_get_locked(collection);
  g_object_unref(collection);
  if (locked) return err("the default keyring is locked");

  gchar* stored =
      secret_password_lookup_sync(schema(), nullptr, &error, "purpose", kPurpose, nullptr);
  // The lookup returns null both on failure and when nothing matches; only error tells them apart.
  // Taking a failure for a missing key would make a new one, under which earlier data does not
  // open.
  if (error) return err(take_message(error));
  if (stored) {
    auto key = from_hex(stored);
    secret_password_free(stored);
    // A malformed entry is reported, not replaced; protect then goes on with the key file.
    if (!key || key->size() != kKeyBytes) return err("the stored key is malformed");
    return *key;
  }
  // When opening data a new key would be useless, since nothing was sealed under it.
  if (!create) return err("no key in the Secret Service");
  auto key = random_key();
  if (!key) return key;
  // The call stores null-terminated text, and a random key may hold zero bytes; as hex, 32 bytes
  // become 64 characters.
  std::string hex = to_hex(*key);
  gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT,
                                           "Velmora data protection key", hex.c_str(), nullptr,
                                           &error, "purpose", kPurpose, nullptr);
  if (!ok) return err(take_message(error));
  return key;
}

std::filesystem::path key_file_path() { return known_folder::velmora_dir() / "data_protection.key"; }

std::string os_error(const std::string& what) {
  return what + ": " + std::strerror(errno) + " (os error " + std::to_string(errno) + ")";
}

// Tells file_key what a failed read means: missing allows a new key, unusable has the file moved
// aside, and neither (a passing read error, say) leaves the file alone and reports the error.
struct KeyFileRead {
  bool missing = false;
  // Why a key file that is there cannot be used: it will never be, and is moved aside.
  std::optional<std::string> unusable;
};

// O_NOFOLLOW: a link in the key's place is not followed to whatever it names;
// O_NONBLOCK: a pipe in its place must not hold the caller forever.
Result<std::string> read_key_file(const std::filesystem::path& path, KeyFileRead* read = nullptr) {
  KeyFileRead ignored;
  if (!read) read = &ignored;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    // Kept because building the strings below may change errno, which os_error reads; it is put
    // back before that call.
    int error = errno;
    read->missing = error == ENOENT;
    // ELOOP is what O_NOFOLLOW yields for a link in the last part of the path.
    if (error == ELOOP) read->unusable = "是符号链接";
    if (error == EACCES || error == EPERM) read->unusable = std::string("无法读取: ") + std::strerror(error);
    if (error == ENXIO) read->unusable = "不是普通文件";
    errno = error;
    return err(os_error("open key file"));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // The text is made before close, which may change errno.
    auto failed = err(os_error("stat key file"));
    ::close(fd);
    return failed;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    read->unusable = S_ISDIR(st.st_mode) ? "是文件夹" : "不是普通文件";
    return err("the key file is not a regular file");
  }
  // Room for one byte more than a key: a longer file then reads as 33 bytes and is refused,
  // instead of passing as its first 32.
  std::string key(kKeyBytes + 1, '\0');
  ssize_t n = ::read(fd, key.data(), key.size());
  ::close(fd);
  if (n != static_cast<ssize_t>(kKeyBytes)) {
    // A failed read (n < 0) says nothing about the content, so the file is not marked for moving
    // aside.
    if (n >= 0) read->unusable = "大小不是 " + std::to_string(kKeyBytes) + " 字节";
    return err("the key file is malformed");
  }
  key.resize(kKeyBytes);
  return key;
}

// The fallback key: a file only the user can read. Created whole or not at all
// (written under a temporary name, then linked into place).
Result<std::string> file_key(bool create) {
  auto path = key_file_path();
  KeyFileRead read;
  auto existing = read_key_file(path, &read);
  if (!existing && read.unusable) {
    // It opens nothing and would block every new seal; what it held may still be
    // worth recovering.
    stored_file::set_aside(path, "[数据保护] 密钥文件", *read.unusable);
    std::error_code ec;
    // Looks again after the move: if something still stands at the path, missing stays false and
    // no key is made. symlink_status makes a link count as itself, even when its target is gone.
    read.missing = !std::filesystem::exists(std::filesystem::symlink_status(path, ec));
  }
  // Hands back the key that was read, or the read error when no new key may be made.
  if (existing || !create || !read.missing) return existing;

  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  auto key = random_key();
  if (!key) return key;
  // In the same folder as the key, since a hard link cannot cross file systems.
  std::string temp = (path.parent_path() / ".data_protection.key-XXXXXX").string();
  int fd = ::mkstemp(temp.data());  // mode 0600
  if (fd < 0) return err(os_error("create key file"));
  bool written = ::write(fd, key->data(), key->size()) == static_cast<ssize_t>(key->size()) &&
                 ::fsync(fd) == 0;
  ::close(fd);
  // Unlike rename, link fails when the name exists, so a key that another process has just placed
  // is kept and both use the same one.
  int linked = written ? ::link(temp.c_str(), path.c_str()) : -1;
  // Saved before unlink can change it.
  int link_errno = errno;
  ::unlink(temp.c_str());
  if (!written) return err("write key file failed");
  if (linked != 0) {
    if (link_errno == EEXIST) return read_key_file(path);  // another writer won
    errno = link_errno;
    return err(os_error("create key file"));
  }
  return key;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

Result<std::string> seal(char source, const std::string& key, std::string_view plain) {
  std::string out(kMagic);
  out.push_back(source);
  // A new nonce for each call: using one twice under the same key breaks AES-GCM.
  std::string nonce(kNonceBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceBytes) != 1) {
    return err("no random bytes");
  }
  out += nonce;
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  auto* k = reinterpret_cast<const unsigned char*>(key.data());
  auto* iv = reinterpret_cast<const unsigned char*>(nonce.data());
  int len = 0;
  std::string body(plain.size(), '\0');
  auto* body_ptr = reinterpret_cast<unsigned char*>(body.data());
  // The order is fixed: key and nonce first, then the header, whose null output marks it as data
  // that is authenticated but not encrypted, then the plain text.
  bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k, iv) == 1 &&
            EVP_EncryptUpdate(ctx.get(), nullptr, &len,
                              reinterpret_cast<const unsigned char*>(out.data()), kHeader) == 1 &&
            EVP_EncryptUpdate(ctx.get(), body_ptr, &len,
                              reinterpret_cast<const unsigned char*>(plain.data()),
                              static_cast<int>(plain.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx.get(), body_ptr + len, &len) == 1;
  std::string tag(kTagBytes, '\0');
  // The tag exists only once EVP_EncryptFinal_ex has succeeded.
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag.data()) == 1;
  if (!ok) return err("encryption failed");
  // Ten plain bytes give 5 + 12 + 10 + 16 = 43 sealed bytes.
  return out + body + tag;
}

// Needs at least 33 bytes, which unprotect ensures through is_protected; with fewer, the length of
// body would wrap around. Of 43 bytes, 0-4 are the header, 5-16 the nonce, 17-26 the body and
// 27-42 the tag.
Result<std::string> open_sealed(const std::string& key, std::string_view sealed) {
  std::string_view header = sealed.substr(0, kHeader);
  std::string_view nonce = sealed.substr(kHeader, kNonceBytes);
  std::string_view body = sealed.substr(kHeader + kNonceBytes,
                                        sealed.size() - kHeader - kNonceBytes - kTagBytes);
  std::string tag(sealed.substr(sealed.size() - kTagBytes));
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0;
  std::string plain(body.size(), '\0');
  auto* plain_ptr = reinterpret_cast<unsigned char*>(plain.data());
  // EVP_DecryptUpdate writes plain bytes before anything is verified; only EVP_DecryptFinal_ex
  // checks the tag, so plain may be returned only when the whole chain succeeded.
  bool ok = ctx &&
            EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                               reinterpret_cast<const unsigned char*>(key.data()),
                               reinterpret_cast<const unsigned char*>(nonce.data())) == 1 &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &len,
                              reinterpret_cast<const unsigned char*>(header.data()), kHeader) == 1 &&
            EVP_DecryptUpdate(ctx.get(), plain_ptr, &len,
                              reinterpret_cast<const unsigned char*>(body.data()),
                              static_cast<int>(body.size())) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), plain_ptr + len, &len) == 1;
  if (!ok) return err("the protected data was altered or sealed under another key");
  return plain;
}

}  // namespace

Result<std::string> protect(std::string_view plain) {
  std::lock_guard lock(mutex);
  // Whatever stops the Secret Service, from no session bus to a locked keyring, leads to the key
  // file.
  if (auto key = service_key(true)) return seal(kServiceKey, *key, plain);
  auto key = file_key(true);
  if (!key) return err(key.error());
  return seal(kFileKey, *key, plain);
}

// Tests the form only, without a key. The least size is 5 + 12 + 16 = 33 bytes, which is what
// sealing an empty text gives.
bool is_protected(std::string_view bytes) {
  return bytes.size() >= kHeader + kNonceBytes + kTagBytes && bytes.substr(0, 4) == kMagic &&
         (bytes[4] == kServiceKey || bytes[4] == kFileKey);
}

Result<std::string> unprotect(std::string_view sealed) {
  if (!is_protected(sealed)) return err("not protected data");
  std::lock_guard lock(mutex);
  // No fallback to the other source here: its key did not seal these bytes, so the tag check would
  // fail.
  auto key = sealed[4] == kServiceKey ? service_key(false) : file_key(false);
  if (!key) return err(key.error());
  return open_sealed(*key, sealed);
}

}  // namespace velmora::data_protection

#endif

// Per-user protection of a secret kept on disk: what one user seals, only the
// same user on the same machine can open again.
// Windows: the data-protection API in the current user's scope.
// Elsewhere: AES-256-GCM under a random per-user key that the desktop's Secret
// Service keeps; where no Secret Service answers, a key file readable by the user
// only, in the program's data folder. A key file that can never be used (of the wrong
// size, a folder, a link, a pipe, unreadable) is moved aside to
// "data_protection.key.corrupt" (".corrupt.2" and on beside an earlier one) with a
// log line and, on the next seal, made anew.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace velmora::data_protection {

// The sealed bytes (binary; callers store them as Base64).
Result<std::string> protect(std::string_view plain);
// Whether the bytes have the form protect() gives them: they then are a secret
// sealed by this program, whether or not they still open.
bool is_protected(std::string_view bytes);
// The plain bytes, or an error when the bytes were not sealed by protect() for
// this user or were altered.
Result<std::string> unprotect(std::string_view sealed);

}  // namespace velmora::data_protection

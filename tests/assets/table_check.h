// Independent checks of a generated asset table: our own brotli decode and the
// openssl command line for the hashes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "framework/context.h"

namespace velmora::test {

// The bytes of one raw brotli stream; nothing when the stream is broken or has
// bytes after its end.
std::optional<std::string> brotli_decode(const fw::EmbeddedFile& file);

std::string file_bytes(const std::filesystem::path& path);

// "'sha256-<base64>'" of the file's bytes as `openssl dgst -sha256 -binary | base64`
// prints it.
std::string openssl_script_hash(const std::filesystem::path& path);

}  // namespace velmora::test

/*
 * Gives the asset tests expected values that do not come from the generator: the brotli library
 * unpacks entries, and the openssl command computes script hashes. A file that cannot be read or a
 * command that fails is reported as a test failure, and the caller still gets a string back.
 */
#include "assets/table_check.h"

#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/process.h"

namespace velmora::test {

std::optional<std::string> brotli_decode(const fw::EmbeddedFile& file) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  std::string out;
  const std::uint8_t* next_in = file.data;
  std::size_t avail_in = file.size;
  BrotliDecoderResult result;
  do {
    std::uint8_t chunk[4096];
    std::uint8_t* next_out = chunk;
    std::size_t avail_out = sizeof chunk;
    result =
        BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // avail_out is the room left, so only the bytes written in this round are appended.
    out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - avail_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  // A stream cut short ends the loop asking for more input and is refused here, as are bytes after
  // its end.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
  return out;
}

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string openssl_script_hash(const std::filesystem::path& path) {
  // The path is passed as $1, not pasted into the command, so spaces in it do no harm; the second
  // "sh" fills $0.
  auto run = process::run(
      {"sh", {"-c", "openssl dgst -sha256 -binary \"$1\" | base64", "sh", path.string()}});
  EXPECT_TRUE(run.ok() && run->success()) << path;
  if (!run.ok()) return {};
  std::string digest = run->out;
  while (!digest.empty() && (digest.back() == '\n' || digest.back() == '\r')) digest.pop_back();
  return "'sha256-" + digest + "'";
}

}  // namespace velmora::test

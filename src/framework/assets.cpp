/*
 * Finds embedded files by path and hands back their bytes, unpacked from Brotli. serve turns a
 * request path into candidate keys and tries each through get, which scans the file list and
 * decompresses on every call, since nothing is cached.
 */
#include <brotli/decode.h>

#include <algorithm>

#include "framework/context.h"
#include "framework/mime.h"

namespace velmora::fw {
namespace {

std::optional<std::string> decompress(const std::uint8_t* data, std::size_t size) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::string out;
  const std::uint8_t* next_in = data;
  std::size_t avail_in = size;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // The whole input is given at once, so a request for more input means cut-off data: it ends the
  // loop and yields nullopt like corrupt data does.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::uint8_t chunk[16384];
    std::uint8_t* next_out = chunk;
    std::size_t avail_out = sizeof chunk;
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out,
                                           nullptr);
    out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - avail_out);
  }
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

}  // namespace

AssetSet::AssetSet(std::span<const EmbeddedFile> files, std::vector<std::string> script_hashes)
    : files_(files), script_hashes_(std::move(script_hashes)) {}

std::optional<std::string> AssetSet::get(std::string_view path) const {
  auto it = std::find_if(files_.begin(), files_.end(),
                         [&](const EmbeddedFile& f) { return f.path == path; });
  if (it == files_.end()) return std::nullopt;
  return decompress(it->data, it->size);
}

std::optional<ServedAsset> AssetSet::serve(std::string_view request_path, Miss* miss) const {
  // The query and fragment go first, so docs?x=1 becomes /docs.
  std::string path(request_path.substr(0, request_path.find_first_of("?#")));
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  std::string dir = path.back() == '/' ? path : path + "/";
  // For /docs the keys are /docs, /docs.html, /docs/index.html and /index.html, the first hit
  // winning. The last lets unknown paths load the root page, so a miss needs that page to fail
  // too. The MIME type follows the key found, not the request.
  for (const std::string& key : {path, path + ".html", dir + "index.html", std::string("/index.html")}) {
    if (auto bytes = get(key)) return ServedAsset{key, mime_for_path(key), std::move(*bytes)};
  }
  if (miss) miss->error = "asset not found: " + path;
  return std::nullopt;
}

std::vector<std::string> AssetSet::paths() const {
  std::vector<std::string> out;
  out.reserve(files_.size());
  for (const auto& f : files_) out.emplace_back(f.path);
  return out;
}

}  // namespace velmora::fw

/*
 * Walks the folder recursively once, in the constructor, reading each regular file whole and
 * keeping its brotli stream beside a "/"-rooted relative path. set() then hands out entries that
 * describe those kept buffers.
 */
#include "fixture_assets.h"

#include <brotli/encode.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velmora::probe {

FixtureAssets::FixtureAssets(const std::filesystem::path& folder) {
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
    if (!item.is_regular_file()) continue;
    std::ifstream in(item.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::string data = bytes.str();
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 16);
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               data.size(), reinterpret_cast<const std::uint8_t*>(data.data()),
                               &size, out.data())) {
      throw std::runtime_error("brotli failed on " + item.path().string());
    }
    out.resize(size);
    paths_.push_back("/" + std::filesystem::relative(item.path(), folder).generic_string());
    streams_.push_back(std::move(out));
  }
  // Entries carry raw pointers into streams_, so they are made in a second pass, once both vectors
  // have stopped growing; index i pairs a path with its stream.
  for (std::size_t i = 0; i < paths_.size(); ++i) {
    entries_.push_back(fw::EmbeddedFile{paths_[i], streams_[i].data(), streams_[i].size()});
  }
}

}  // namespace velmora::probe

// The probe's embedded front-end: every file of a folder compressed at start,
// one raw brotli stream per file, the way the build tool stores the real pages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/context.h"

namespace velmora::probe {

class FixtureAssets {
 public:
  explicit FixtureAssets(const std::filesystem::path& folder);
  fw::AssetSet set() const { return fw::AssetSet(entries_, {}); }

 private:
  std::vector<std::string> paths_;
  std::vector<std::vector<std::uint8_t>> streams_;
  std::vector<fw::EmbeddedFile> entries_;
};

}  // namespace velmora::probe

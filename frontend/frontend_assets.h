// The pages, scripts, styles and images of this folder, built into the program.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "framework/context.h"

namespace velmora::frontend {

// Every front-end file, one raw brotli stream each, keyed by "/path", in path order.
std::span<const fw::EmbeddedFile> embedded_files();

// The hash of every script file ("'sha256-…'"), in path order.
std::vector<std::string> script_hashes();

// The table as the framework serves it.
fw::AssetSet asset_set();

}  // namespace velmora::frontend

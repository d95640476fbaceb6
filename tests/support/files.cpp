/*
 * Reads and writes whole files in binary mode, so line endings are not translated either way.
 */
#include "support/files.h"

#include <fstream>
#include <sstream>

namespace velmora::test {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  // The temporary stream closes, and so flushes, as this statement ends.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

}  // namespace velmora::test

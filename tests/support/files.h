// Whole files as tests put and check them.
#pragma once

#include <filesystem>
#include <string>

namespace velmora::test {

// Every byte of the file; "" when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// Creates the missing folders, then replaces the file with content.
void write_file(const std::filesystem::path& path, const std::string& content);

}  // namespace velmora::test

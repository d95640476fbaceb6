/*
 * Names the temporary files of running downloads and clears those of earlier ones. The names made
 * by transfer_file and the pattern in is_transfer_file_name must stay in step, or leftovers are no
 * longer found.
 */
#include "bili_download/partial_files.h"

#include <atomic>
#include <cstdint>
#include <regex>
#include <string>
#include <system_error>

namespace velmora::bili_download {
namespace {

namespace fs = std::filesystem;

bool is_transfer_file_name(const std::string& name) {
  // The quality is a signed number, hence the optional minus: "a_80.mp4.3.part" matches,
  // "a.mp4.part" does not.
  static const std::regex form(R"(.*_-?[0-9]+\.mp4\.[0-9]+\.part)");
  return std::regex_match(name, form);
}

}  // namespace

fs::path transfer_file(const fs::path& output) {
  static std::atomic<std::uint64_t> counter{0};
  fs::path file = output;
  file.concat("." + std::to_string(++counter) + ".part");
  return file;
}

fs::path work_folders_dir(const fs::path& downloads_dir) { return downloads_dir / "temp"; }

void remove_leftovers(const fs::path& downloads_dir) {
  std::error_code ec;
  for (fs::directory_iterator it(downloads_dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    // symlink_status does not follow links, so a link with a matching name is kept.
    if (it->symlink_status(ignored).type() == fs::file_type::regular &&
        is_transfer_file_name(it->path().filename().string()))
      fs::remove(it->path(), ignored);
  }
  ec.clear();
  // A missing folder sets ec and ends the loop without throwing.
  for (fs::directory_iterator it(work_folders_dir(downloads_dir), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

}  // namespace velmora::bili_download

#include "platform/text_file.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/os_error.h"
#include "platform/utf8.h"

namespace velmora::text_file {

Result<std::string> read(const std::filesystem::path& path) {
#ifdef _WIN32
  std::FILE* raw = _wfopen(path.c_str(), L"rb");
#else
  // "e": close-on-exec, so a child started meanwhile never inherits the file.
  std::FILE* raw = std::fopen(path.c_str(), "rbe");
#endif
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file(raw, &std::fclose);
  if (!file) return err(os_error_text(errno));
  std::string text;
  char buffer[65536];
  for (;;) {
    std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
    text.append(buffer, n);
    if (n < sizeof buffer) {
      if (std::ferror(file.get())) return err(os_error_text(errno));
      break;
    }
  }
  if (!is_valid_utf8(text)) return err("stream did not contain valid UTF-8");
  return text;
}

}  // namespace velmora::text_file

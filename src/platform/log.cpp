/*
 * Turns each message into one escaped line and hands it, under a single lock, to the installed
 * sink, or else to stdout or stderr.
 */
#include "platform/log.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/utf8.h"

namespace velmora::log {
namespace {
std::mutex& mutex() {
  static std::mutex m;
  return m;
}
Sink& sink() {
  static Sink s;
  return s;
}
void write(bool is_error, std::string_view text) {
  std::string whole = escape_for_log(text);
  std::lock_guard lock(mutex());
  if (sink()) {
    // The lock is still held, so a sink must neither log nor call set_sink.
    sink()(is_error, whole);
    return;
  }
  std::FILE* out = is_error ? stderr : stdout;
  whole.push_back('\n');
  std::fwrite(whole.data(), 1, whole.size(), out);
  std::fflush(out);
}
}  // namespace

void line(std::string_view text) { write(false, text); }
void error_line(std::string_view text) { write(true, text); }
void set_sink(Sink s) {
  std::lock_guard lock(mutex());
  sink() = std::move(s);
}

}  // namespace velmora::log

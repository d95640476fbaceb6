/*
 * Logs before _Exit, which runs no static destructors or atexit handlers.
 */
#include "main/fatal.h"

#include <cstdlib>

#include "platform/log.h"

namespace velmora::core {

void fatal(std::string_view message) {
  log::error_line(message);
  std::_Exit(101);
}

}  // namespace velmora::core

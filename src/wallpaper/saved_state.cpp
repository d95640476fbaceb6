/*
 * Creates the desktop mutex on first use and resets the shared values; clearing the stop flag
 * stops no monitor.
 */
#include "wallpaper/saved_state.h"

namespace velmora::wallpaper {

std::mutex& desktop_lock() {
  static std::mutex lock;
  return lock;
}

void reset_saved_state() {
  SAVED_WORKERW.clear();
  SAVED_PROGMAN.clear();
  SAVED_STYLE.clear();
  SAVED_EX_STYLE.clear();
  MONITOR_STOP_FLAG.clear();
  ATTACHED_ON_OLDER_SCHEME = false;
  INTERACTIVE_MODE = false;
}

}  // namespace velmora::wallpaper

/*
 * Connects the framework's windows to the simulated desktop; on Windows does nothing.
 */
#include "platform/win32/framework_windows.h"

namespace velmora::win32 {

void register_framework_windows() {
#ifndef _WIN32
  fw::set_native_window_hooks(simulated_window_hooks());
#endif
}

}  // namespace velmora::win32

// The Qt 6 WebEngine backend: runs the program's AppSpec on the process's main
// thread, which becomes the event-loop thread. Returns the exit code once an exit
// request has been handled (0 at once for a second copy handed to the first).
#pragma once

#include "framework/app_spec.h"
#include "framework/context.h"

namespace velmora::fw::qt {

int run(AppSpec& spec, AppContext context, int argc, char** argv);

}  // namespace velmora::fw::qt

// What keeps the program alive and single: closing the control window only
// hides it, and a second start brings the running copy's control window forward.
#pragma once

#include "framework/app_spec.h"
#include "framework/framework.h"

namespace velmora::core {

void on_window_event(fw::App& app, fw::Window& window, fw::WindowEvent& event);
void on_second_instance(fw::App& app, const fw::SecondInstance& other);

}  // namespace velmora::core

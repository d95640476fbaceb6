// The per-user start-up entry of the autostart plugin: this program followed by
// the arguments. Windows: the value "Velmora" under the user's Run key. Linux: an
// XDG autostart desktop entry "velmora-desktop.desktop" in $XDG_CONFIG_HOME/autostart
// (else ~/.config/autostart).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/result.h"

namespace velmora::fw::autostart {

// The running program's own executable.
std::filesystem::path current_executable();
#ifndef _WIN32
std::filesystem::path entry_path();
// The Exec value: the program and its arguments, quoted as desktop entries want.
std::string exec_line(const std::filesystem::path& program, const std::vector<std::string>& args);
#endif

Status enable(const std::filesystem::path& program, const std::vector<std::string>& args);
Status disable();
Result<bool> is_enabled();

}  // namespace velmora::fw::autostart

// The window styles and SetWindowPos flag sets the wallpaper host writes.
#pragma once

#include <cstdint>

namespace velmora::wallpaper {

// 24H2 and later: a child of Progman (WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
// WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT).
inline constexpr std::uint32_t kChildStyle = 0x54000000;
inline constexpr std::uint32_t kChildExStyle = 0x080800A0;
// Older builds: a pop-up inside the wallpaper WorkerW (WS_POPUP | WS_VISIBLE |
// WS_CLIPSIBLINGS; WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT).
inline constexpr std::uint32_t kPopupStyle = 0x94000000;
inline constexpr std::uint32_t kPopupExStyle = 0x080000A0;
inline constexpr std::uint32_t kTransparentBit = 0x20;  // WS_EX_TRANSPARENT

// SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_SHOWWINDOW
inline constexpr unsigned kFillFlags = 0x74;
// SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_SHOWWINDOW
inline constexpr unsigned kBottomFlags = 0x70;
// SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED
inline constexpr unsigned kFrameFlags = 0x37;
// SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE
inline constexpr unsigned kReorderFlags = 0x13;
// The same two sets for the shell's own windows, with SWP_ASYNCWINDOWPOS: the shell
// applies the change itself, so a hung shell cannot keep the caller waiting.
inline constexpr unsigned kShellFrameFlags = 0x4000 | kFrameFlags;
inline constexpr unsigned kShellReorderFlags = 0x4000 | kReorderFlags;

}  // namespace velmora::wallpaper

// How the windows are drawn where the machine has no GPU: the choice itself, kept
// apart from the toolkit so that it can be checked without a display.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace velmora::fw {

// Whether an OpenGL renderer's name is that of a rasteriser on the CPU (Mesa's llvmpipe
// and softpipe, SwiftShader, Windows' WARP and GDI Generic, ...): the same names the pages
// go by when they pace their animations for software drawing.
bool is_software_renderer(std::string_view renderer);

// The web engine's flags (space-separated, as the engine reads them from its environment)
// with each of `added` appended unless it is among them already, with whatever value; the
// ones given keep their order.
std::string with_engine_flags(std::string_view flags, std::initializer_list<std::string_view> added);

// The engine's flags where OpenGL is such a rasteriser, added to the user's: compose in
// software (the software scene graph shows only such frames), keep OpenGL for WebGL (the
// engine would drop it, and WebGL with it), and raster the pages' tiles on one thread (a
// wallpaper's frames are small changes; more threads only wake more often).
std::string with_software_drawing_flags(std::string_view flags);

}  // namespace velmora::fw

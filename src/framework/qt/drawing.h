// How the windows are drawn. Where OpenGL is drawn by the CPU (no GPU, or none the
// toolkit can use), a frame drawn through it costs the whole window three times over,
// whatever changed: the engine composes the page into a texture, Qt Quick draws that
// texture into the web view's own, and the window composes the web view into itself,
// each pass a full-window one in software GL. There Qt's software scene graph draws
// the windows and the engine composes in software, so a frame costs the area that
// changed in the page and one copy into the window; WebGL keeps the engine's OpenGL
// (the software rasteriser), its only use left. With a GPU nothing changes.
#pragma once

namespace velmora::fw::qt {

// Decides once, after the application object exists and before any web view or
// profile does (the engine reads its flags when the first profile is made).
void choose_drawing();

}  // namespace velmora::fw::qt

// The script that takes WebRTC from every document of a frame of an opaque origin
// below our own pages (opaque_frames.js says why), before the document's own scripts.
#pragma once

#include <QWebEngineScript>

namespace velmora::fw::qt {

QWebEngineScript opaque_frames_script();

}  // namespace velmora::fw::qt

// The script every frame gets at document creation. It defines the page API
// object (window.__VELMORA__) only in frames of our own origin; the top frame
// holds the bridge to the native side, framed pages of our origin reach it
// through window.top.
#pragma once

#include <QString>

#include "platform/json.h"

namespace velmora::fw::qt {

// The whole script, with Qt's channel client (qwebchannel.js) inside.
// settings: the object the page API offers as its read-only settings.
QString page_api_script(const Json& settings);

}  // namespace velmora::fw::qt

// The page script that keeps a video site out of full screen: the element
// methods refuse, a full screen reached anyway is left at once, F11 and double
// clicks lose their default action. It leaves no global names behind.
#pragma once

namespace velmora::video_browser {

extern const char* const kFullscreenBlockScript;

}  // namespace velmora::video_browser

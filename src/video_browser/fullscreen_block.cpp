/*
 * Holds the page script that the navigation handler evaluates in a browser window about a second
 * after each navigation.
 */
#include "video_browser/fullscreen_block.h"

namespace velmora::video_browser {

// Prefixed names cover engines that lack the standard ones; a method the engine does not have is
// left absent. The refusal is a rejected promise, which a page can catch like a real one. The exit
// method needs document as its receiver, hence exit.call, and its result is checked because older
// variants may return no promise.
const char* const kFullscreenBlockScript = R"JS((function () {
  // A player in full screen would cover the desktop the window belongs to.
  ['requestFullscreen', 'webkitRequestFullscreen', 'mozRequestFullScreen', 'msRequestFullscreen'].forEach(function (name) {
    if (!(name in Element.prototype)) return;
    Element.prototype[name] = function () {
      console.log('[禁止全屏] 拦截到 ' + name);
      return Promise.reject('Fullscreen disabled');
    };
  });
  // A page that reaches full screen anyway leaves it at once.
  ['fullscreenchange', 'webkitfullscreenchange', 'mozfullscreenchange', 'MSFullscreenChange'].forEach(function (type) {
    document.addEventListener(type, function () {
      var element = document.fullscreenElement || document.webkitFullscreenElement ||
        document.mozFullScreenElement || document.msFullscreenElement;
      if (!element) return;
      console.log('[禁止全屏] 检测到全屏，立即退出');
      var exit = document.exitFullscreen || document.webkitExitFullscreen ||
        document.mozCancelFullScreen || document.msExitFullscreen;
      if (!exit) return;
      var left = exit.call(document);
      if (left && typeof left.catch === 'function') left.catch(function () {});
    });
  });
  document.addEventListener('keydown', function (event) {
    if (event.key === 'F11') event.preventDefault();
  });
  document.addEventListener('dblclick', function (event) {
    event.preventDefault();
  });
  console.log('[禁止全屏] 全屏功能已禁用');
})();
)JS";

}  // namespace velmora::video_browser

// Paced animation for full-window pages. Where the engine draws in software, a frame costs
// in proportion to the area that changed, and a CSS animation over much of a full-screen
// window has it drawn at the display's full rate. There each animation and transition is
// held and moved on a timer of its own at a few steps a second: the same motion over the
// same time, drawn in fewer frames. With a GPU, drawings are cheap and nothing is paced.
//
//   FramePace.drawnInSoftware()   whether the engine draws this page without a GPU
//   FramePace.pace(root, rate)    from now on steps every animation and transition under
//                                 root (the running ones and those its changes start)
//                                 `rate` times a second; answers stop().
//   FramePace.pacedFrames(win, rate)
//                                 a requestAnimationFrame of `win` whose frames come at
//                                 most `rate` times a second, on displayed frames; each
//                                 callback gets its frame's time. It names nothing outside
//                                 itself, so that its text can go into a page of another
//                                 origin.
const FramePace = (function () {
  'use strict';

  // Rasterisers on the CPU: Mesa's, SwiftShader, and Windows' without a GPU driver
  // (Direct3D's WARP, also inside ANGLE's name, and the system's OpenGL 1.1).
  const SOFTWARE = /llvmpipe|softpipe|swiftshader|software|microsoft basic render driver|gdi generic/i;

  // One small WebGL context asked for its renderer and let go at once. No WebGL at all
  // means the engine has no GPU to draw with either.
  function drawnInSoftware() {
    const gl = document.createElement('canvas').getContext('webgl');
    if (!gl) return true;
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const renderer = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
    const lose = gl.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();
    return SOFTWARE.test(renderer);
  }

  function pace(root, rate) {
    const period = 1000 / rate;
    // Each held animation with the time (page clock) its own time counts from.
    const held = new Map();
    let timer = null;

    function step() {
      const now = performance.now();
      for (const [animation, origin] of held) {
        if (animation.playState === 'idle') {
          // Cancelled: its element left, or its transition was replaced.
          held.delete(animation);
          continue;
        }
        // A held animation stays paused past its end: one that has got there is let finish,
        // which ends it (a transition goes, an animation keeps its last frame).
        const time = now - origin;
        if (time >= animation.effect.getComputedTiming().endTime) {
          animation.finish();
          held.delete(animation);
        } else {
          animation.currentTime = time;
        }
      }
      if (!held.size) {
        clearInterval(timer);
        timer = null;
      }
    }

    function hold(animation) {
      if (held.has(animation) || animation.playState !== 'running') return;
      held.set(animation, performance.now() - (animation.currentTime || 0));
      animation.pause();
      if (timer === null) timer = setInterval(step, period);
    }

    function holdAll() {
      for (const animation of root.getAnimations({ subtree: true })) hold(animation);
    }

    // What a change of the tree starts (elements added, a class or a style set) is held
    // before it is drawn: asking for the animations brings the styles up to date first.
    const watcher = new MutationObserver(holdAll);
    watcher.observe(root, { subtree: true, childList: true, attributes: true, characterData: true });
    holdAll();

    return function stop() {
      watcher.disconnect();
      clearInterval(timer);
      timer = null;
      for (const animation of held.keys()) if (animation.playState === 'paused') animation.play();
      held.clear();
    };
  }

  // A page that draws a whole window on every frame (a WebGL scene) would draw as many as
  // the CPU allows. Paced, it sleeps on a timer until about one displayed frame before its
  // next is due and then takes that frame, running every callback asked for meanwhile, as
  // a displayed frame does; the schedule keeps the average rate whatever the displayed
  // frames' phase.
  function pacedFrames(win, rate) {
    const period = 1000 / rate;
    const displayed = 1000 / 60;
    const request = win.requestAnimationFrame.bind(win);
    // When the last paced frame was due.
    let due = -Infinity;
    let waiting = [];
    function run(now) {
      due = Math.max(due + period, now);
      const callbacks = waiting;
      waiting = [];
      for (const callback of callbacks) {
        try {
          callback(now);
        } catch (error) {
          // Reported as a frame's callback's would be, without holding up the others.
          win.reportError(error);
        }
      }
    }
    return function requestPacedFrame(callback) {
      waiting.push(callback);
      if (waiting.length > 1) return;
      const wait = due + period - win.performance.now() - displayed;
      if (wait > 0) win.setTimeout(() => request(run), wait);
      else request(run);
    };
  }

  return Object.freeze({ drawnInSoftware, pace, pacedFrames });
})();

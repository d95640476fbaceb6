/* global FramePace */
// The particle display's scenes where the engine draws without a GPU. There every frame of
// a WebGL scene is filled by the CPU (a software rasteriser, at a cost that follows the
// pixels it fills), and the engine composes the canvas into the window in software too,
// where scaling it smoothly costs about as much again. So a scene is drawn at half the
// window's size each way and shown scaled up pixel for pixel, four frames a second: the
// particles keep their size on the screen (about three window pixels) and the bloom stays
// as soft; the built-in scene turns as fast as ever, in larger steps (a stored page moves
// by the frame, as it did whenever the CPU fell behind). With a GPU nothing here applies.
const SCALE = 0.5;
// A saved wallpaper of the editor's most particles (50,000) costs 0.12 CPU-seconds a frame
// so drawn: four frames keep it under half a core.
export const RATE = 4;

export const drawnInSoftware = FramePace.drawnInSoftware();

// How the built-in scene draws: renderer options, its pixel ratio and how it asks for a frame.
export function sceneDrawing() {
  if (!drawnInSoftware) {
    return { antialias: true, pixelRatio: Math.min(window.devicePixelRatio || 1, 2), nextFrame: (draw) => requestAnimationFrame(draw) };
  }
  // The composer draws the scene into render targets of its own, which have no samples;
  // the canvas itself only gets full-window copies of them, which multisampling leaves as
  // they are: there it would cost a fifth of the frame for no pixel.
  return { antialias: false, pixelRatio: SCALE, nextFrame: FramePace.pacedFrames(window, RATE) };
}

// Shown scaled up without smoothing: each pixel drawn becomes a square of the window's.
export function showUnsmoothed(canvas) {
  canvas.style.imageRendering = 'pixelated';
}

// The stored page runs in its own frame, which gets the same: the frame is laid out at the
// reduced size and scaled up to the window. Answers what goes into the stored page's head:
// unsmoothed canvases, paced animation frames and WebGL without multisampling (the
// editor's pages draw through the same composer).
export function framedInSoftware(frame) {
  frame.style.width = `${100 * SCALE}%`;
  frame.style.height = `${100 * SCALE}%`;
  frame.style.transformOrigin = '0 0';
  frame.style.transform = `scale(${1 / SCALE})`;
  return '<style>canvas { image-rendering: pixelated; }</style><script>' +
    `window.requestAnimationFrame = (${FramePace.pacedFrames.toString()})(window, ${RATE});` +
    `(${withoutSamples.toString()})(window);</` + 'script>';
}

// Put into the stored page: its WebGL contexts are made without multisampling.
function withoutSamples(win) {
  const getContext = win.HTMLCanvasElement.prototype.getContext;
  win.HTMLCanvasElement.prototype.getContext = function (kind, options) {
    const webgl = kind === 'webgl' || kind === 'webgl2';
    return getContext.call(this, kind, webgl ? { ...options, antialias: false } : options);
  };
}

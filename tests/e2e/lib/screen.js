'use strict';
// A display's screen as its user changes it, and what the X server makes of the
// program's windows on it: the screen's size through RandR (as a resolution change
// in the settings, a monitor plugged in or a display waking at another mode do), the
// free area that panels leave, a window's geometry, and a picture of the whole
// screen as the user sees it.

const { execFileSync } = require('node:child_process');
const { decodePng } = require('./png');

const run = (display, file, args) => execFileSync(file, args, {
  encoding: 'utf8', env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'pipe', 'pipe'],
});

// The screen's size now.
function screenSize(display) {
  const m = /current (\d+) x (\d+)/.exec(run(display, 'xrandr', ['--current']));
  return { width: Number(m[1]), height: Number(m[2]) };
}

// Sets the screen of the display's one output to width × height, adding that mode to
// the output first where it has none (Xvfb offers only its starting size; a size
// beyond the server's framebuffer is refused). The change has happened on return;
// the program hears of it through its X connection.
function setScreenSize(display, width, height) {
  const name = `${width}x${height}`;
  const query = run(display, 'xrandr', ['--query']);
  const output = /^(\S+) connected/m.exec(query)[1];
  if (!new RegExp(`^\\s+${name}\\s`, 'm').test(query)) {
    // The timings mean nothing to a virtual screen; only the sizes count.
    run(display, 'xrandr', ['--newmode', name, '60', String(width), String(width + 8), String(width + 16),
      String(width + 24), String(height), String(height + 1), String(height + 2), String(height + 3)]);
    run(display, 'xrandr', ['--addmode', output, name]);
  }
  run(display, 'xrandr', ['--output', output, '--mode', name]);
  const now = screenSize(display);
  if (now.width !== width || now.height !== height) throw new Error(`the screen stayed ${now.width}x${now.height}`);
}

// The free area as a desktop's panels leave it (the root's _NET_WORKAREA, which a
// window manager writes); null removes it.
function setWorkArea(display, area) {
  if (!area) {
    run(display, 'xprop', ['-root', '-remove', '_NET_WORKAREA']);
    return;
  }
  const { x, y, width, height } = area;
  run(display, 'xprop', ['-root', '-f', '_NET_WORKAREA', '32c', '-set', '_NET_WORKAREA', `${x}, ${y}, ${width}, ${height}`]);
}

// Where the X server has the window: its top-left corner on the screen and its size.
function windowGeometry(display, id) {
  const text = run(display, 'xwininfo', ['-id', String(id)]);
  const field = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(text)[1]);
  return { x: field('Absolute upper-left X'), y: field('Absolute upper-left Y'), width: field('Width'), height: field('Height') };
}

// The whole screen as shown, as decoded pixels ({ width, height, channels, pixels }) and
// the PNG itself (png).
function screenshot(display) {
  const { width, height } = screenSize(display);
  const png = execFileSync('ffmpeg', ['-loglevel', 'error', '-f', 'x11grab', '-draw_mouse', '0', '-video_size', `${width}x${height}`,
    '-i', display, '-frames:v', '1', '-pix_fmt', 'rgb24', '-f', 'image2', '-c:v', 'png', '-'],
  { maxBuffer: 1 << 28, stdio: ['ignore', 'pipe', 'pipe'] });
  return { ...decodePng(png), png };
}

module.exports = { screenSize, setScreenSize, setWorkArea, windowGeometry, screenshot };

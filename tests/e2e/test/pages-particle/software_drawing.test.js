'use strict';
// The particle display where the program finds no GPU (Xvfb: OpenGL is Mesa's llvmpipe), in
// the program's own engine: pages are rastered on one thread; the built-in scene is drawn at
// half the window's size, shown unsmoothed, at no more than five frames a second; a stored page gets a frame of half the size scaled up to
// the window, unsmoothed canvases, WebGL without samples and paced frames.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { showParticles } = require('../../lib/particle-look');

// The pids of a process and all its descendants.
function processTree(root) {
  const children = new Map();
  for (const name of fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      children.set(parent, [...(children.get(parent) || []), Number(name)]);
    } catch (e) {
      // Ended while we looked.
    }
  }
  const out = [];
  for (const stack = [root]; stack.length;) {
    const pid = stack.pop();
    out.push(pid);
    stack.push(...(children.get(pid) || []));
  }
  return out;
}

// Tells its parent, over and over, what it was given.
const TELLING = '<!DOCTYPE html><html><head><title>t</title></head><body><canvas></canvas><script>' +
  'const gl = document.createElement("canvas").getContext("webgl", { antialias: true });' +
  'let frames = 0; const frame = () => { frames++; requestAnimationFrame(frame); }; requestAnimationFrame(frame);' +
  'setInterval(() => parent.postMessage({ size: [innerWidth, innerHeight], frames, at: performance.now(),' +
  ' smoothing: getComputedStyle(document.querySelector("canvas")).imageRendering, antialias: gl.getContextAttributes().antialias }, "*"), 250);' +
  '</' + 'script></body></html>';

test('without a GPU the particle scenes are drawn at half the size, unsmoothed, paced, rastered on one thread', async () => {
  const app = await launch();
  try {
    await app.waitForLine('壁纸窗口设置完成', { timeout: 30000 });
    const renderers = processTree(app.child.pid)
      // The engine's helpers rewrite their command line into one string.
      .map((pid) => fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split(/[\0 ]/))
      .filter((args) => args.includes('--type=renderer'));
    assert.ok(renderers.length > 0);
    for (const args of renderers) assert.ok(args.includes('--num-raster-threads=1'), args.join(' '));

    const control = await app.page('/control/index.html');
    const wallpaper = await app.page('/wallpaper/index.html');
    await control.waitFor("document.readyState === 'complete'");
    await wallpaper.waitFor('innerWidth === screen.width && innerHeight === screen.height');
    const display = wallpaper.frame('#wallpaper-iframe');

    await showParticles(control, null);
    await display.waitFor("location.pathname === '/particle/display.html' && Boolean(window.particleScene)", { timeout: 60000 });
    const scene = await display.evaluate(() => {
      const { composer } = window.particleScene;
      const canvas = composer.renderer.domElement;
      const render = composer.render.bind(composer);
      window.drawn = 0;
      composer.render = (...a) => {
        window.drawn++;
        return render(...a);
      };
      window.since = performance.now();
      return { ratio: composer.renderer.getPixelRatio(), size: [canvas.width, canvas.height, innerWidth, innerHeight],
        shown: [canvas.clientWidth, canvas.clientHeight], smoothing: getComputedStyle(canvas).imageRendering,
        antialias: composer.renderer.getContext().getContextAttributes().antialias };
    });
    const [width, height] = scene.size.slice(2);
    assert.deepEqual(scene, { ratio: 0.5, size: [width / 2, height / 2, width, height], shown: [width, height], smoothing: 'pixelated', antialias: false });
    const rate = await display.evaluate(async () => (await import('/particle/js/software-drawing.js')).RATE);
    await new Promise((r) => setTimeout(r, 3000));
    // Never more than paced (a frame's time may be a little before its callback runs, so one
    // more can fall into a window of time); a loaded machine may draw fewer.
    const { drawn, seconds } = await display.evaluate(() => ({ drawn: window.drawn, seconds: (performance.now() - window.since) / 1000 }));
    assert.ok(drawn >= 1 && drawn <= rate * seconds + 2, `${drawn} frames in ${seconds} s`);

    await showParticles(control, TELLING);
    await display.waitFor("location.pathname === '/particle/display.html' && document.getElementById('wallpaperFrame') !== null", { timeout: 60000 });
    await display.evaluate(() => {
      window.told = [];
      window.addEventListener('message', (event) => window.told.push(event.data));
      return true;
    });
    await display.waitFor('window.told.length >= 2', { timeout: 30000 });
    await new Promise((r) => setTimeout(r, 3000));
    const { box, told } = await display.evaluate(() => {
      const r = document.getElementById('wallpaperFrame').getBoundingClientRect();
      return { box: [r.x, r.y, r.width, r.height], told: [window.told[0], window.told[window.told.length - 1]] };
    });
    assert.deepEqual(box, [0, 0, width, height]);
    const [first, last] = told;
    assert.deepEqual([last.size, last.smoothing, last.antialias], [[width / 2, height / 2], 'pixelated', false]);
    const frames = last.frames - first.frames;
    const elapsed = (last.at - first.at) / 1000;
    assert.ok(frames >= 1 && frames <= rate * elapsed + 2, `${frames} frames in ${elapsed} s`);
  } finally {
    await app.stop();
  }
});

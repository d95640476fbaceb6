'use strict';
// Real X input on the wallpaper window: behind the icons (interactive mode off) it
// lets clicks, drags and the wheel through to what lies beneath it, here the root
// window; lifted above them (interactive mode on) its page takes them.

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { homeWithConfig } = require('../../lib/home');
const { RootEvents } = require('../../lib/x11');

const RECORD = {
  version: '1.0.0', theme: 'dark', wallpaper_type: 'clock', wallpaper_url: null, components: [],
  background: { type_: 'color', value: '#1A1A1D' }, bilibili_mode: null, startup_behavior: 'wallpaper_only',
  particle_config: null,
};

function home(build) {
  const dir = homeWithConfig('velmora-input-', RECORD);
  if (build) {
    const velmora = path.join(dir, '.config', 'Velmora');
    fs.mkdirSync(velmora, { recursive: true });
    fs.writeFileSync(path.join(velmora, 'endpoints.json'), JSON.stringify({ simulated_windows_build: build }));
  }
  return dir;
}

const xdotool = (...args) => execFileSync('xdotool', args.map(String));

// A click, a drag and a wheel turn, all on the wallpaper at (x, y).
function gestures(x, y) {
  xdotool('mousemove', x, y, 'click', 1);
  xdotool('mousedown', 1);
  xdotool('mousemove', x + 100, y + 80);
  xdotool('mouseup', 1);
  xdotool('click', 4);
}
// What those make of buttons on the X server: presses of 1, 1 and 4.
const PRESSES = [1, 1, 4];

// The wallpaper page, attached over the whole screen, recording the mouse.
async function recordingWallpaper(app) {
  await app.waitForLine('壁纸窗口设置完成');
  const wallpaper = await app.page('/wallpaper/index.html');
  await wallpaper.waitFor('document.readyState === "complete"');
  await wallpaper.waitFor('window.innerWidth === screen.width && window.innerHeight === screen.height');
  await wallpaper.evaluate(() => {
    window.__input = [];
    for (const type of ['mousedown', 'mousemove', 'mouseup', 'click', 'wheel']) {
      window.addEventListener(type, (e) => window.__input.push({ type, x: e.clientX, y: e.clientY, buttons: e.buttons }), true);
    }
    return true;
  });
  return wallpaper;
}

// Off: every press reaches the root beneath and the page hears nothing, not even the moves.
async function passesThrough(wallpaper, root, x, y) {
  const before = root.of('ButtonPress').length;
  await wallpaper.evaluate('window.__input = []');
  gestures(x, y);
  await root.until(() => root.of('ButtonPress').length >= before + PRESSES.length, { what: 'presses on the root' });
  const pressed = root.of('ButtonPress').slice(before);
  assert.deepEqual(pressed.map((e) => e.button), PRESSES);
  assert.deepEqual(pressed.map((e) => [e.x, e.y]), [[x, y], [x, y], [x + 100, y + 80]]);
  assert.deepEqual(await wallpaper.evaluate('window.__input'), []);
}

test('interactive mode off lets the mouse through the wallpaper; on, its page takes clicks, drags and the wheel', async () => {
  const root = await RootEvents.open(['button']);
  const dir = home('26100');
  const app = await launch({ home: dir });
  try {
    const wallpaper = await recordingWallpaper(app);
    const control = await app.page('/control/index.html');
    await control.waitFor('document.readyState === "complete"');
    const invoke = (name) => control.evaluate((n) => window.__VELMORA__.core.invoke(n, {}), name);

    await passesThrough(wallpaper, root, 600, 400);

    assert.equal(await invoke('enable_wallpaper_interaction'), null);
    const pressesBefore = root.of('ButtonPress').length;
    await wallpaper.evaluate('window.__input = []');
    gestures(600, 400);
    await wallpaper.waitFor('window.__input.some((e) => e.type === "wheel")');
    const heard = await wallpaper.evaluate('window.__input');
    const pressed = heard.filter((e) => e.type !== 'mousemove');
    assert.deepEqual(pressed.map((e) => [e.type, e.x, e.y]), [
      ['mousedown', 600, 400], ['mouseup', 600, 400], ['click', 600, 400],
      ['mousedown', 600, 400], ['mouseup', 700, 480], ['click', 700, 480], ['wheel', 700, 480],
    ]);
    // The drag: moves with the button held, from where it went down to where it came up.
    const dragged = heard.slice(heard.findIndex((e, i) => i > 2 && e.type === 'mousedown'), heard.findIndex((e, i) => i > 3 && e.type === 'mouseup'));
    assert.ok(dragged.some((e) => e.type === 'mousemove' && e.buttons === 1 && e.x === 700 && e.y === 480), JSON.stringify(heard));
    assert.equal(root.of('ButtonPress').length, pressesBefore, 'nothing reached the root');

    assert.equal(await invoke('disable_wallpaper_interaction'), null);
    await passesThrough(wallpaper, root, 500, 300);
  } finally {
    root.stop();
    await app.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('on the older scheme the attached wallpaper lets the mouse through', async () => {
  const root = await RootEvents.open(['button']);
  const dir = home(null);
  const app = await launch({ home: dir });
  try {
    await app.waitForLine('使用 Win10/Win11 23H2- 方案');
    const wallpaper = await recordingWallpaper(app);
    await passesThrough(wallpaper, root, 800, 500);
  } finally {
    root.stop();
    await app.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

'use strict';
// The particle wallpaper on a portrait screen (1080 x 1920) in the program's own engine:
// the display's built-in sphere and a sphere saved from the editor stand whole in the
// window, the dark all round them, as wide as a landscape screen shows them high.

const assert = require('node:assert/strict');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { startXvfb } = require('../../lib/display');
const { decodePng } = require('../../lib/png');
const { openInControl, showParticles, contexts } = require('../../lib/particle-look');

const [WIDTH, HEIGHT] = [1080, 1920];

// The box of the clearly lit pixels of a screenshot: [left, top, right, bottom].
function litBox(png) {
  const img = decodePng(png);
  let [left, top, right, bottom] = [Infinity, Infinity, -1, -1];
  for (let y = 0; y < img.height; y++) {
    for (let x = 0; x < img.width; x++) {
      const o = (y * img.width + x) * img.channels;
      if (img.pixels[o] + img.pixels[o + 1] + img.pixels[o + 2] <= 150) continue;
      left = Math.min(left, x);
      right = Math.max(right, x);
      top = Math.min(top, y);
      bottom = Math.max(bottom, y);
    }
  }
  return { box: [left, top, right, bottom], size: [img.width, img.height] };
}

// The sphere whole: a band of dark at each side, and the sphere about as wide as a
// landscape screen shows it high (the saved page's camera stands further off: some half
// of the side, the built-in scene's seven tenths).
function assertWhole(shot, what) {
  const { box: [left, top, right, bottom], size } = litBox(shot);
  const seen = `${what}: lit box ${[left, top, right, bottom]} in ${size}`;
  assert.deepEqual(size, [WIDTH, HEIGHT], seen);
  assert.ok(left > 0.05 * WIDTH && right < 0.95 * WIDTH, seen);
  assert.ok(top > 0.2 * HEIGHT && bottom < 0.8 * HEIGHT, seen);
  assert.ok(right - left > 0.45 * WIDTH, seen);
}

// Whether some context's swarm stands on its sphere (the saved page's particles gather from
// a cube larger than the window).
async function swarmSettled(page, ids) {
  for (const contextId of ids) {
    const r = await page.send('Runtime.evaluate', {
      contextId,
      returnByValue: true,
      expression: `(() => { const s = window.swarm; if (!s) return false; let off = 0;
        for (let k = 0; k < s.current.length; k++) off += Math.abs(s.current[k] - s.target[k]);
        return Math.abs(Math.hypot(s.target[0], s.target[1], s.target[2]) - 30) < 0.01 && off / s.current.length < 0.05; })()`,
    }).catch(() => null);
    if (r && r.result && r.result.value === true) return true;
  }
  return false;
}

// The editor's sphere of its fewest particles, saved as a wallpaper: the saved page's text.
async function savedSphere(control) {
  await control.evaluate(() => window.__VELMORA__.core.invoke('open_control_window', {}));
  await control.waitFor('document.querySelector(\'.card[data-page="particle/index.html"]\').style.opacity === "1"', { timeout: 30000 });
  const editor = await openInControl(control, 'lizi/index.html');
  await editor.waitFor('window.particles && window.particles.count === 20000', { timeout: 30000 });
  await editor.evaluate(() => {
    const slider = document.getElementById('count-slider');
    slider.value = '5000';
    slider.dispatchEvent(new Event('change'));
  });
  await editor.waitFor("window.particles.count === 5000 && window.STATE.mode === 'sphere'", { timeout: 30000 });
  await editor.evaluate(() => document.getElementById('btn-save').click());
  await editor.waitFor("document.getElementById('dialog-message').textContent === '请输入壁纸名称'");
  await editor.evaluate(() => document.getElementById('dialog-ok').click());
  await editor.waitFor("document.getElementById('dialog-message').textContent === '请输入壁纸描述（可选）'");
  await editor.evaluate(() => document.getElementById('dialog-ok').click());
  await editor.waitFor("JSON.parse(localStorage.getItem('particle_wallpapers') || '[]').length === 1");
  const html = await editor.evaluate(() => JSON.parse(localStorage.getItem('particle_wallpapers'))[0].htmlContent);
  await control.evaluate(() => window.__VELMORA__.core.invoke('close_control_window', {}));
  return html;
}

test('on a portrait screen the particle sphere stands whole in the wallpaper window, built in and saved', { timeout: 300000 }, async () => {
  const app = await launch({ env: { DISPLAY: await startXvfb(WIDTH, HEIGHT) } });
  try {
    await app.waitForLine('壁纸窗口设置完成', { timeout: 30000 });
    const control = await app.page('/control/index.html');
    const wallpaper = await app.page('/wallpaper/index.html');
    const ids = await contexts(wallpaper);
    await control.waitFor("document.readyState === 'complete'");
    await wallpaper.waitFor(`innerWidth === ${WIDTH} && innerHeight === ${HEIGHT}`, { timeout: 30000 });
    const display = wallpaper.frame('#wallpaper-iframe');

    await showParticles(control, null);
    await display.waitFor("location.pathname === '/particle/display.html' && Boolean(window.particleScene)", { timeout: 60000 });
    // A few frames drawn after the loader has gone.
    await display.waitFor("getComputedStyle(document.getElementById('loader')).display === 'none'", { timeout: 30000 });
    await display.evaluate(() => new Promise((resolve) => {
      const { composer } = window.particleScene;
      const render = composer.render.bind(composer);
      let drawn = 0;
      composer.render = (...a) => {
        render(...a);
        if (++drawn === 3) resolve(true);
      };
    }));
    assertWhole(await wallpaper.screenshot(), 'the built-in scene');

    const saved = await savedSphere(control);
    await showParticles(control, saved);
    await display.waitFor("location.pathname === '/particle/display.html' && document.getElementById('wallpaperFrame') !== null", { timeout: 60000 });
    await display.waitFor("getComputedStyle(document.getElementById('loader')).display === 'none'", { timeout: 30000 });
    const until = Date.now() + 120000;
    while (!(await swarmSettled(wallpaper, ids))) {
      assert.ok(Date.now() < until, 'the saved sphere never settled');
      await new Promise((r) => setTimeout(r, 500));
    }
    // Drawn as it stands: a paced frame or two later.
    await new Promise((r) => setTimeout(r, 1000));
    assertWhole(await wallpaper.screenshot(), 'the saved sphere');
  } finally {
    await app.stop();
  }
});

'use strict';
// The weather wallpaper in the real program under Xvfb, where its engine draws without a
// GPU: the scene's animations are held and moved on in steps of their own, still
// together, instead of running at the display's rate.

const assert = require('node:assert/strict');
const test = require('node:test');
const { launch } = require('../../lib/devtools');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

test('the rain scene in the wallpaper window moves in held steps', async () => {
  const app = await launch();
  try {
    await app.waitForLine('壁纸窗口设置完成', { timeout: 60000 });
    const control = await app.page('/control/index.html');
    const wallpaper = await app.page('/wallpaper/index.html');
    await control.waitFor('document.readyState === "complete"');
    const record = await control.evaluate(() => window.__VELMORA__.core.invoke('get_config'));
    const address = '/weather/wallpaper-display.html?weather=rainy&temp=20&location=%E6%9C%AC%E5%9C%B0&wind=12';
    await control.evaluate((c) => window.__VELMORA__.core.invoke('save_config', { newConfig: c }), { ...record, wallpaper_url: address });
    // The scene's endless animations (what a scene's own short transitions do as they end
    // is no part of it), the same ones each time: kept in the page between the looks.
    const times = () => wallpaper.evaluate(() => {
      const frame = document.getElementById('wallpaper-iframe');
      const doc = frame.contentDocument;
      if (!doc || !doc.querySelector('.scene-rainy')) return null;
      if (!window.__endless) {
        window.__endless = doc.getElementById('scene').getAnimations({ subtree: true })
          .filter((a) => a.effect.getComputedTiming().iterations === Infinity);
      }
      return window.__endless.map((a) => (a.playState === 'paused' ? a.currentTime : a.playState));
    });
    await wallpaper.waitFor(`(() => {
      const doc = document.getElementById('wallpaper-iframe').contentDocument;
      return !!doc && doc.querySelectorAll('.scene-rainy .drop').length === 120;
    })()`, { timeout: 30000 });
    // Held from the moment the scene is built: every animation is paused.
    const held = await times();
    assert.ok(held.length > 120, `${held.length} animations`);
    assert.ok(held.every((t) => typeof t === 'number'), JSON.stringify(held.filter((t) => typeof t !== 'number')));
    // Each was held at its own moment as the drops came; from the first step on they move
    // together, so the comparison starts there.
    let first = held;
    for (let tries = 0; first[0] === held[0]; tries++) {
      assert.ok(tries < 400, 'the held scene was never moved on');
      await sleep(50);
      first = await times();
    }
    // A second later they have all been moved on, by the same time (they share one step).
    await sleep(1000);
    const later = await times();
    const moved = later.map((t, i) => t - first[i]);
    assert.ok(moved[0] > 0, `moved ${moved[0]} ms`);
    assert.ok(moved.every((m) => Math.abs(m - moved[0]) < 1), JSON.stringify(moved.slice(0, 5)));
  } finally {
    await app.stop();
  }
});

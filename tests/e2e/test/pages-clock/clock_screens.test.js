'use strict';
// The clock wallpaper in the program's own engine on the smallest screen users have
// (800 x 600) and on a monitor turned upright (1080 x 1920): every style and the timer keep
// each digit, dot and label inside the window, centred and clear of the others; the flip
// face, about 855 px wide at its own size, shrinks to the small screen, and its screenshot
// shows all six cards on it.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { startXvfb } = require('../../lib/display');
const { homeWithConfig } = require('../../lib/home');
const { decodePng, pixelAt } = require('../../lib/png');
const { clockBoxes } = require('../../../pages/support/layout-boxes');
const { CLOCK_FACES } = require('../../../pages/support/layout-cases');

const CONFIG = {
  version: '1.0.0', theme: 'dark', wallpaper_type: 'clock', wallpaper_url: null, components: [],
  background: { type_: 'color', value: '#1A1A1D' }, startup_behavior: 'minimize_to_tray',
};
const BACKGROUND = [26, 26, 29];
const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 4);

// The columns of the screenshot where anything but the background shows, in the band of
// the cards' height: the cards, their digits and dots, and a card as it flips over, shaded.
function drawnColumns(shot, top, bottom) {
  const columns = [];
  for (let x = 0; x < shot.width; x++) {
    for (let y = Math.max(0, top); y < Math.min(shot.height, bottom); y += 3) {
      if (!near(pixelAt(shot, x, y), BACKGROUND)) {
        columns.push(x);
        break;
      }
    }
  }
  return columns;
}

for (const [width, height] of [[800, 600], [1080, 1920]]) {
  test(`${width} x ${height}: every clock face fits the window`, { timeout: 300000 }, async () => {
    const home = homeWithConfig('velmora-clock-screens-', CONFIG);
    const app = await launch({ home, env: { DISPLAY: await startXvfb(width, height) } });
    try {
      await app.waitForLine('壁纸窗口已显示', { timeout: 60000 });
      const wallpaper = await app.page('velmora://localhost/wallpaper/index.html');
      // The window is sized to the screen when it is attached, after it is shown.
      await wallpaper.waitFor(`document.readyState === "complete" && innerWidth === ${width} && innerHeight === ${height}`, { timeout: 60000 });
      const display = wallpaper.frame('#wallpaper-iframe');
      const faults = [];
      let shown = 0;
      for (const face of CLOCK_FACES) {
        shown += 1;
        // Applied as the settings page applies it: the look in local storage, the address saved.
        const url = '../clock/clock-display.html' + face.query + '&shown=' + shown;
        await wallpaper.evaluate((store, u) => {
          localStorage.clear();
          for (const [k, v] of Object.entries(store)) localStorage.setItem(k, v);
          return window.__VELMORA__.core.invoke('save_config', { newConfig: {
            version: '1.0.0', theme: 'dark', wallpaper_type: 'clock', wallpaper_url: u, components: [],
            background: { type_: 'color', value: '#1A1A1D' },
          } });
        }, face.storage, url);
        const ready = face.storage.clockStyle === 'flip' ? 'document.querySelectorAll("#flipClock ul li.flip-clock-active").length === 6'
          : face.query.includes('autostart') ? 'document.getElementById("timerMain").textContent.startsWith("111:")' : 'true';
        await display.waitFor(`location.search.endsWith("&shown=${shown}") && document.readyState === "complete" && ${ready}`, { timeout: 60000 });
        await display.evaluate(() => document.fonts.ready.then(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))));
        const m = await display.evaluate(clockBoxes);
        faults.push(...m.faults.map((f) => `${face.name}: ${f}`));
        if (face.storage.clockStyle !== 'flip') continue;

        // What the window shows: the face drawn from the first card's left edge to the last
        // one's right edge (their shadows and a card flipping over reach a little further),
        // inside the screen, whose edges show the background.
        const shot = decodePng(await wallpaper.screenshot());
        const [left, top, right, bottom] = m.box.map(Math.round);
        const columns = drawnColumns(shot, top, bottom);
        assert.ok(columns.length > 0, 'no card in the screenshot');
        const [first, last] = [columns[0], columns[columns.length - 1]];
        assert.ok(first <= left + 2 && last >= right - 2, `the face drawn from x ${first} to ${last}, laid out from ${left} to ${right}`);
        assert.ok(first >= left - 20 && last <= right + 20, `the face drawn from x ${first} to ${last}, laid out from ${left} to ${right}`);
        assert.ok(first > 0 && last < width - 1, `the face drawn from x ${first} to ${last}`);
        for (const x of [0, width - 1]) {
          for (let y = top; y < bottom; y += 5) assert.ok(near(pixelAt(shot, x, y), BACKGROUND), `the screen's edge at ${x}, ${y}: ${pixelAt(shot, x, y)}`);
        }
        if (width === 800) assert.ok(m.cardWidth < 120, 'the cards shrink on the small screen: ' + m.cardWidth);
        else assert.equal(m.cardWidth, 120, 'the cards keep their size where they fit');
      }
      assert.deepEqual(faults, []);
    } finally {
      await app.stop();
      fs.rmSync(home, { recursive: true, force: true });
    }
  });
}

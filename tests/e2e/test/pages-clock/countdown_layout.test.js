'use strict';
// The countdown wallpaper in the program's own engine, on screens of 1920 x 1080 and
// 1280 x 720, at every corner of its custom layout's ranges (scale, gap, position, date
// offset, font size) and in its five positions, with three and four day digits: numbers,
// units, row and date line inside the window, the date line above the numbers and centred
// with the row, and the user's sizes kept wherever they fit.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { startXvfb } = require('../../lib/display');
const { homeWithConfig } = require('../../lib/home');
const { countdownBoxes } = require('../../../pages/support/layout-boxes');
const { COUNTDOWN_LAYOUTS, COUNTDOWN_DAYS, WINDOWS, countdownAddress, countdownFaults } = require('../../../pages/support/layout-cases');

const CONFIG = {
  version: '1.0.0', theme: 'dark', wallpaper_type: 'clock', wallpaper_url: null, components: [],
  background: { type_: 'color', value: '#1A1A1D' }, startup_behavior: 'minimize_to_tray',
};

for (const [width, height] of WINDOWS) {
  test(`${width} x ${height}: every corner of the countdown's layout settings fits the window`, { timeout: 900000 }, async () => {
    const home = homeWithConfig('velmora-countdown-', CONFIG);
    const app = await launch({ home, env: { DISPLAY: await startXvfb(width, height) } });
    try {
      await app.waitForLine('壁纸窗口已显示', { timeout: 60000 });
      const wallpaper = await app.page('velmora://localhost/wallpaper/index.html');
      await wallpaper.waitFor('document.readyState === "complete"');
      // The window is sized to the screen when it is attached, after it is shown.
      await wallpaper.waitFor(`innerWidth === ${width} && innerHeight === ${height}`, { timeout: 60000 });
      const display = wallpaper.frame('#wallpaper-iframe');
      // Applied as the settings page applies it; each case after that loads the display page
      // again in the wallpaper's frame with its look in local storage.
      await wallpaper.evaluate((url) => window.__VELMORA__.core.invoke('save_config', { newConfig: {
        version: '1.0.0', theme: 'dark', wallpaper_type: 'countdown', wallpaper_url: url, components: [],
        background: { type_: 'color', value: '#0f0f23' },
      } }), countdownAddress(538));
      await display.waitFor('location.pathname === "/countdown/countdown-display.html" && document.readyState === "complete"', { timeout: 60000 });
      let shown = 0;
      const faults = [];
      for (const days of COUNTDOWN_DAYS) {
        const measured = [];
        for (const c of COUNTDOWN_LAYOUTS) {
          shown += 1;
          const url = countdownAddress(days) + '&shown=' + shown;
          await display.evaluate((store, u) => {
            localStorage.clear();
            for (const [k, v] of Object.entries(store)) localStorage.setItem(k, v);
            location.replace(u);
          }, c.storage, url);
          await display.waitFor(`location.search.endsWith("&shown=${shown}") && document.readyState === "complete" && document.getElementById("days").textContent === "${days}"`, { timeout: 60000, interval: 20 });
          await display.evaluate(() => document.fonts.ready.then(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))));
          measured.push([c, await display.evaluate(countdownBoxes)]);
        }
        faults.push(...countdownFaults(width, measured));
      }
      assert.deepEqual(faults, []);
    } finally {
      await app.stop();
      fs.rmSync(home, { recursive: true, force: true });
    }
  });
}

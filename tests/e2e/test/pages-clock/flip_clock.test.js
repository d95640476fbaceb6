'use strict';
// The clock wallpaper in the real program, offline: the flip style chosen and applied in the
// clock settings page inside the control window reaches config.json, and the wallpaper
// window shows the flip face drawing the time with the pinned libraries.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { homeWithConfig, readConfig } = require('../../lib/home');
const { until: waitUntil } = require('../../lib/until');


const until = (cond, what, timeout = 15000) => waitUntil(cond, what, timeout);

test('the flip clock applied from its settings page draws in the wallpaper window', async () => {
  const home = homeWithConfig('velmora-clock-', {
    version: '1.0.0',
    theme: 'dark',
    wallpaper_type: 'clock',
    wallpaper_url: null,
    components: [],
    background: { type_: 'color', value: '#1A1A1D' },
    startup_behavior: 'show_control',
  });
  const app = await launch({ home });
  try {
    const wallpaper = await app.page('velmora://localhost/wallpaper/index.html');
    const control = await app.page('velmora://localhost/control/index.html');
    await control.waitFor('document.readyState === "complete"');
    await control.waitFor('document.querySelector(\'.card[data-page="clock/clock.html"]\').style.opacity === "1"');

    // The clock card opens the settings page in the control page's frame.
    await control.click('.card[data-page="clock/clock.html"]');
    const settings = control.frame('#page-iframe');
    await settings.waitFor('location.pathname === "/clock/clock.html" && document.querySelectorAll(".preset-card").length === 10');
    await settings.waitFor('document.getElementById("clockCard").classList.contains("shown")');
    await settings.click('#settingsBtn');
    await settings.click('.style-option[data-style="flip"]');
    await settings.click('.settings-tab[data-tab="theme"]');
    await settings.click('.preset-card[data-index="1"]');
    await settings.click('#settingsClose');
    await settings.click('#clockCard');
    await settings.waitFor('document.querySelector(".toast") && document.querySelector(".toast").textContent === "时钟壁纸已应用到桌面"');

    const saved = await until(() => {
      const c = readConfig(home);
      return c && c.wallpaper_url && c.wallpaper_url.includes('style=flip') ? c : null;
    }, 'the clock in config.json');
    assert.equal(saved.wallpaper_type, 'clock');
    assert.equal(saved.wallpaper_url, '../clock/clock-display.html?mode=clock&bg=%230D1B2A&accent=%2300B4D8&text=%23E0E1DD&text2=%23778DA9&style=flip');
    assert.equal(saved.startup_behavior, 'show_control');

    // The wallpaper window frames the display, which builds the flip face from the pinned
    // libraries and paints it in the stored colours.
    const display = wallpaper.frame('#wallpaper-iframe');
    await display.waitFor('location.pathname === "/clock/clock-display.html" && document.querySelectorAll("#flipClock ul").length === 6');
    const face = await display.evaluate(() => {
      const inner = document.querySelector('#flipClock ul li.flip-clock-active .inn');
      const style = getComputedStyle(inner);
      return {
        jquery: typeof jQuery === 'function' && jQuery.fn.jquery,
        card: getComputedStyle(document.querySelector('#flipClock ul')).width,
        color: style.color,
        background: getComputedStyle(document.body).backgroundColor,
        date: document.getElementById('dateLine').textContent,
      };
    });
    assert.equal(face.jquery, '3.6.0');
    assert.equal(face.card, '80px');
    assert.equal(face.color, 'rgb(0, 180, 216)');
    assert.equal(face.background, 'rgb(13, 27, 42)');
    assert.match(face.date, /^\d{4}年\d{1,2}月\d{1,2}日星期[一二三四五六日]$/);

    // The digits follow the time, and the window keeps drawing them.
    const digits = () => display.evaluate(() => [...document.querySelectorAll('#flipClock ul')]
      .map((ul) => (ul.querySelector('li.flip-clock-active .inn') || {}).textContent).join(''));
    const first = await digits();
    assert.match(first, /^\d{6}$/);
    const shot = await wallpaper.screenshot();
    await until(async () => (await digits()) !== first, 'the next second on the flip face', 5000);
    // The window draws the new face after the page has it, in its own time.
    await until(async () => !(await wallpaper.screenshot()).equals(shot), 'the wallpaper window drawing the new time');
  } finally {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

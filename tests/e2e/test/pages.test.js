'use strict';
// The control and wallpaper pages inside the real program: they load from the binary,
// closing the wallpaper in the control page reaches config.json and the wallpaper window,
// the theme button saves the theme without touching the wallpaper, and both windows draw.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const test = require('node:test');
const { launch } = require('../lib/devtools');
const { homeWithConfig, readConfig } = require('../lib/home');
const { until: waitUntil } = require('../lib/until');
const { decodePng } = require('../lib/png');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A drawn page has many colours and no colour covering nearly all of it.
function drawn(png) {
  const { width, height, channels, pixels } = decodePng(png);
  const counts = new Map();
  for (let i = 0; i < width * height; i += 7) {
    const o = i * channels;
    const key = (pixels[o] << 16) | (pixels[o + 1] << 8) | pixels[o + 2];
    counts.set(key, (counts.get(key) || 0) + 1);
  }
  const samples = Math.ceil((width * height) / 7);
  const top = Math.max(...counts.values());
  return { colours: counts.size, topShare: top / samples };
}

const until = (cond, what, timeout = 10000) => waitUntil(cond, what, timeout);

test('the control and wallpaper pages in the program', async () => {
  const home = homeWithConfig('velmora-pages-', {
    version: '1.0.0',
    theme: 'dark',
    wallpaper_type: 'clock',
    wallpaper_url: '../about.html',
    components: [],
    background: { type_: 'color', value: '#1A1A1D' },
    startup_behavior: 'show_control',
  });
  const app = await launch({ home });
  try {
    const wallpaper = await app.page('velmora://localhost/wallpaper/index.html');
    const control = await app.page('velmora://localhost/control/index.html');
    await wallpaper.waitFor('document.readyState === "complete"');
    await control.waitFor('document.readyState === "complete"');

    // The stored wallpaper is the about page, framed from the embedded set.
    await wallpaper.waitFor(`(() => {
      const f = document.getElementById('wallpaper-iframe');
      return getComputedStyle(f).display === 'block' && f.contentDocument && f.contentDocument.title === '关于 - Velmora';
    })()`);
    assert.equal(await control.evaluate('document.title'), 'Velmora');
    assert.equal(await control.evaluate('document.documentElement.getAttribute("data-theme")'), 'dark');
    await control.waitFor('document.querySelectorAll(".card")[8].style.opacity === "1"');

    for (const [name, page] of [['control', control], ['wallpaper', wallpaper]]) {
      const look = drawn(await page.screenshot());
      assert.ok(look.colours > 20 && look.topShare < 0.97, `${name} window drawn: ${JSON.stringify(look)}`);
    }

    // The theme button saves the theme; the wallpaper window keeps its document and frame.
    await wallpaper.evaluate(() => {
      window.__unchanged = true;
      document.getElementById('wallpaper-iframe').contentWindow.__unchanged = true;
    });
    await control.click('#themeToggle');
    await until(() => (readConfig(home) || {}).theme === 'light', 'the light theme in config.json');
    assert.equal(await control.evaluate('document.documentElement.hasAttribute("data-theme")'), false);
    await sleep(500);
    assert.deepEqual(await wallpaper.evaluate(() => [
      window.__unchanged === true,
      document.getElementById('wallpaper-iframe').contentWindow.__unchanged === true,
    ]), [true, true]);

    // Closing the wallpaper writes the blank record and brings the welcome screen.
    await control.click('#settingsBtn');
    await control.waitFor('document.getElementById("settingsPanel").classList.contains("open")');
    await control.click('#closeWallpaperItem');
    const saved = await until(() => {
      const c = readConfig(home);
      return c && c.wallpaper_url === null ? c : null;
    }, 'the closed wallpaper in config.json');
    assert.equal(saved.theme, 'light');
    assert.equal(saved.wallpaper_type, 'clock');
    assert.deepEqual(saved.components, []);
    assert.equal(saved.startup_behavior, 'show_control');
    await control.waitFor('document.getElementById("toast") && document.getElementById("toast").textContent === "壁纸已关闭"');
    await wallpaper.waitFor(`getComputedStyle(document.getElementById('welcomePage')).display === 'flex' &&
      getComputedStyle(document.getElementById('wallpaper-iframe')).display === 'none'`);

    // The welcome screen is drawn once its cycle has brought the title in.
    await wallpaper.waitFor(`Number(getComputedStyle(document.querySelector('.welcome-title')).opacity) > 0.95 &&
      Number(getComputedStyle(document.getElementById('welcomePage')).opacity) > 0.95`, { timeout: 12000, interval: 50 });
    const welcome = drawn(await wallpaper.screenshot());
    assert.ok(welcome.colours > 20 && welcome.topShare < 0.99, `welcome screen drawn: ${JSON.stringify(welcome)}`);
  } finally {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

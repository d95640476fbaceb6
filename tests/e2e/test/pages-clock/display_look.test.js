'use strict';
// What the clock, countdown and weather wallpapers look like in the program's own engine,
// applied the way the settings pages apply them (the look in local storage, the display
// address through save_config): digits clear of their separators and inside the window,
// digits and hands that stand out from their cards and dial, and an information bar whose
// text reads over every weather scene.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { until: waitUntil } = require('../../lib/until');
const { decodePng, pixelAt } = require('../../lib/png');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const until = (cond, what, timeout = 20000) => waitUntil(cond, what, timeout);

const luminance = ([r, g, b]) => {
  const lin = (c) => (c / 255 <= 0.03928 ? c / 255 / 12.92 : Math.pow((c / 255 + 0.055) / 1.055, 2.4));
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
};
const contrast = (a, b) => (Math.max(luminance(a), luminance(b)) + 0.05) / (Math.min(luminance(a), luminance(b)) + 0.05);
const rgbOf = (css) => css.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number);

// The clock presets of the settings page: background, accent, text, secondary text.
const CLOCK_PRESETS = [
  ['#1A1A1D', '#4ECDC4', '#F5F5F5', '#9CA3AF'], ['#0D1B2A', '#00B4D8', '#E0E1DD', '#778DA9'],
  ['#1A1A2E', '#E94560', '#F5F5F5', '#A0A0A0'], ['#2D3436', '#55EFC4', '#DFE6E9', '#636E72'],
  ['#2C1A1D', '#FDCB6E', '#FFEAA7', '#DDA0A0'], ['#1A1A2E', '#A29BFE', '#F5F5F5', '#B8B8B8'],
  ['#1E272E', '#74B9FF', '#F5F5F5', '#A4B0BE'], ['#2D2420', '#E17055', '#F5F5F5', '#B2BEC3'],
  ['#2A2024', '#FD79A8', '#F5F5F5', '#C8B8C8'], ['#F5F5F7', '#2D3436', '#1A1A2E', '#636E72'],
];
// The countdown themes of its appearance panel: background, accent, text, secondary text.
const COUNTDOWN_THEMES = [
  ['#0F0F23', '#00D4AA', '#FFFFFF', '#A0A0B0'], ['#FFFFFF', '#4ECDC4', '#2D3436', '#636E72'],
  ['#0F172A', '#60A5FA', '#F1F5F9', '#94A3B8'], ['#064E3B', '#34D399', '#ECFDF5', '#6EE7B7'],
  ['#431407', '#FB923C', '#FFF7ED', '#FDBA74'], ['#3B0764', '#C084FC', '#FAF5FF', '#D8B4FE'],
  ['#4C0519', '#FB7185', '#FFF1F2', '#FDA4AF'], ['#083344', '#22D3EE', '#ECFEFF', '#67E8F9'],
  ['#451A03', '#D97706', '#FFFBEB', '#FCD34D'], ['#FCE7F3', '#EC4899', '#831843', '#BE185D'],
  ['#F0FDF4', '#10B981', '#064E3B', '#059669'], ['#1A1A1D', '#4ECDC4', '#F5F5F5', '#9CA3AF'],
];
const WEATHERS = ['sunny', 'cloudy', 'rainy', 'snowy', 'thunder', 'night', 'foggy', 'sandstorm', 'rainbow', 'windy', 'plain'];

// A local date-time that many days (and a few hours) ahead, as the countdown list stores it.
function daysAhead(days) {
  const d = new Date(Date.now() + days * 86400000 + 5 * 3600000);
  const p = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:${p(d.getMinutes())}:00`;
}

test('clock, countdown and weather wallpapers keep their digits whole and readable', { timeout: 600000 }, async () => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-look-'));
  const configDir = path.join(home, '.config/VelmoraDesktop');
  fs.mkdirSync(configDir, { recursive: true });
  fs.writeFileSync(path.join(configDir, 'config.json'), JSON.stringify({
    version: '1.0.0', theme: 'dark', wallpaper_type: 'clock', wallpaper_url: null, components: [],
    background: { type_: 'color', value: '#1A1A1D' }, startup_behavior: 'minimize_to_tray',
  }, null, 2));
  const app = await launch({ home });
  let shown = 0;
  try {
    await app.waitForLine('壁纸窗口已显示', { timeout: 60000 });
    const wallpaper = await app.page('velmora://localhost/wallpaper/index.html');
    await wallpaper.waitFor('document.readyState === "complete"');
    // The window is shown first and sized to the screen when it is attached, on a thread of
    // its own: the faces are measured against the screen, not the window's first size.
    await wallpaper.waitFor('innerWidth === screen.width && innerHeight === screen.height');
    const display = wallpaper.frame('#wallpaper-iframe');

    // Stores the look, applies the address as the settings pages do and waits for the
    // display page to stand drawn.
    async function show(address, storage, { theme = 'dark', ready = 'true' } = {}) {
      shown += 1;
      const url = address + '&shown=' + shown;
      await wallpaper.evaluate((store, u, t, type) => {
        localStorage.clear();
        for (const [k, v] of Object.entries(store)) localStorage.setItem(k, v);
        return window.__VELMORA__.core.invoke('save_config', { newConfig: {
          version: '1.0.0', theme: t, wallpaper_type: type, wallpaper_url: u, components: [],
          background: { type_: 'color', value: '#000000' },
        } });
      }, storage, url, theme, address.includes('weather') ? 'weather' : 'clock');
      await until(() => display.evaluate((n, r) => location.search.endsWith('&shown=' + n) && document.readyState === 'complete' && eval(r), shown, ready), url);
      await display.evaluate(() => document.fonts.ready.then(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))));
    }

    // ---- the clock faces: digits clear of their separators, all of the face inside the window ----
    const CLOCK = '../clock/clock-display.html?mode=clock';
    const faces = {
      simple: ['#simpleHM', '#simpleSec'],
      flip: ['#flipClock ul, #flipClock .flip-clock-dot.top'],
      digital: ['.digit-pair .digit, .digit-dots'],
    };
    for (const [style, selectors] of Object.entries(faces)) {
      await show(CLOCK, { clockStyle: style }, { ready: style === 'flip' ? 'document.querySelectorAll("#flipClock ul").length === 6' : 'true' });
      const parts = await display.evaluate((sels) => sels.flatMap((s) => [...document.querySelectorAll(s)]).map((n) => {
        const r = n.getBoundingClientRect();
        return [r.left, r.top, r.right, r.bottom];
      }).concat([[innerWidth, innerHeight]]), selectors);
      const [w, h] = parts.pop();
      parts.sort((a, b) => a[0] - b[0]);
      for (let i = 0; i < parts.length; i++) {
        const [l, t, r, b] = parts[i];
        assert.ok(l >= 0 && t >= 0 && r <= w && b <= h, `${style}: part ${i} inside the window: ${parts[i]}`);
        if (i > 0) assert.ok(parts[i - 1][2] <= l + 0.5, `${style}: part ${i} clear of the one before: ${parts[i - 1]} / ${parts[i]}`);
      }
      if (style === 'flip') {
        const gap = await display.evaluate(() => document.querySelector('#flipClock ul').getBoundingClientRect().top - document.getElementById('dateLine').getBoundingClientRect().bottom);
        assert.ok(gap >= 30, 'the date line stands clear of the enlarged cards: ' + gap);
      }
    }

    // ---- every preset: flip digits and analog hands stand out from their cards and dial ----
    for (const [i, [bg, accent, text, text2]] of CLOCK_PRESETS.entries()) {
      const look = { clockBgColor: bg, clockAccentColor: accent, clockTextColor: text, clockTextSecondary: text2 };
      await show(CLOCK, { ...look, clockStyle: 'flip' }, { ready: 'document.querySelectorAll("#flipClock ul li.flip-clock-active").length === 6' });
      const flip = await display.evaluate(() => {
        const card = document.querySelector('#flipClock ul');
        const r = card.getBoundingClientRect();
        return {
          card: getComputedStyle(card).backgroundColor,
          digit: getComputedStyle(card.querySelector('li.flip-clock-active .inn')).color,
          box: [r.left, r.top, r.width, r.height],
        };
      });
      assert.ok(contrast(rgbOf(flip.digit), rgbOf(flip.card)) >= 3, `preset ${i}: flip digit ${flip.digit} on ${flip.card}`);
      // The digit is drawn: a share of the card's pixels takes the digit's colour.
      const shot = decodePng(await wallpaper.screenshot());
      const [x0, y0, cw, ch] = flip.box.map(Math.round);
      let digitPixels = 0;
      let all = 0;
      for (let y = y0 + 10; y < y0 + ch - 10; y += 2) {
        for (let x = x0 + 10; x < x0 + cw - 10; x += 2) {
          all += 1;
          if (contrast(pixelAt(shot, x, y), rgbOf(flip.card)) >= 2) digitPixels += 1;
        }
      }
      assert.ok(digitPixels / all > 0.05, `preset ${i}: the flip digit shows (${digitPixels} of ${all} pixels)`);

      await show(CLOCK, { ...look, clockStyle: 'analog' });
      const analog = await display.evaluate(() => [['.hand.hour'], ['.hand.minute'], ['.center-dot'], ['.mark.major', '::before']]
        .map(([sel, pseudo]) => getComputedStyle(document.querySelector(sel), pseudo || null).backgroundColor));
      for (const colour of analog) {
        // The dial's gradient runs from #2D3436 to #1A1A1D.
        for (const dial of [[45, 52, 54], [26, 26, 29]]) {
          assert.ok(contrast(rgbOf(colour), dial) >= 3, `preset ${i}: hands ${colour} on the dial ${dial}`);
        }
      }
    }

    // ---- the countdown: numbers inside their units, clear of the separators, the row inside the window ----
    const countdown = (days) => '/countdown/countdown-display.html?title=2028%E5%B9%B4%E9%AB%98%E8%80%83&target=' + encodeURIComponent(daysAhead(days));
    const LAYOUTS = [
      ...['center', 'right', 'top', 'right-top', 'bottom'].map((p) => [p, { countdownTextPosition: p }]),
      ['custom at 130 %', { countdownCustomLayout: JSON.stringify({ enabled: true, scale: 130 }) }],
      ['custom at 25 % across', { countdownCustomLayout: JSON.stringify({ enabled: true, scale: 150, fontSize: 150, posX: 25 }) }],
    ];
    const cases = [
      ...COUNTDOWN_THEMES.flatMap(([bg, accent, text, text2], i) => [538, 4000].map((days) => [`theme ${i}, ${days} days`, days, {
        countdownWallpaperBg: bg, countdownWallpaperAccent: accent, countdownWallpaperText: text, countdownWallpaperTextSecondary: text2,
      }])),
      ...LAYOUTS.flatMap(([name, store]) => [538, 4000].map((days) => [`${name}, ${days} days`, days, store])),
    ];
    for (const [name, days, store] of cases) {
      await show(countdown(days), store, { ready: `document.getElementById("days").textContent === "${days}"` });
      const got = await display.evaluate(() => {
        const box = (n) => n.getBoundingClientRect();
        const numbers = [...document.querySelectorAll('.number')];
        const seps = [...document.querySelectorAll('.sep')].map(box);
        const row = box(document.getElementById('units'));
        const date = box(document.getElementById('dateLine'));
        return {
          inUnits: numbers.every((n) => n.scrollWidth <= n.parentElement.clientWidth),
          clear: seps.every((s, i) => box(numbers[i]).right <= s.left + 0.5 && s.right <= box(numbers[i + 1]).left + 0.5),
          inWindow: [row, date].every((r) => r.left > -0.5 && r.right < innerWidth + 0.5 && r.top > -0.5 && r.bottom < innerHeight + 0.5),
        };
      });
      assert.deepEqual(got, { inUnits: true, clear: true, inWindow: true }, name);
    }

    // ---- the weather bar: its text reads over every scene, in both themes ----
    for (const theme of ['dark', 'light']) {
      for (const weather of WEATHERS) {
        await show(`/weather/wallpaper-display.html?weather=${weather}&temp=-2&location=%E6%9C%AC%E5%9C%B0&wind=12`, {}, { theme });
        await sleep(500);
        const bar = await display.evaluate(() => {
          const n = document.querySelector('.info-bar');
          const r = n.getBoundingClientRect();
          return { text: getComputedStyle(n).color, box: [r.left, r.top, r.right, r.bottom] };
        });
        const shot = decodePng(await wallpaper.screenshot());
        const [l, t, r, b] = bar.box.map(Math.round);
        // The bar's padding, left and right of its items, in both halves of its height.
        const samples = [[l + 12, t + 8], [l + 12, b - 8], [r - 12, t + 8], [r - 12, b - 8]].map(([x, y]) => pixelAt(shot, x, y));
        const least = Math.min(...samples.map((s) => contrast(rgbOf(bar.text), s)));
        assert.ok(least >= 4.5, `${theme} theme, ${weather}: bar text ${bar.text} on ${JSON.stringify(samples)}: ${least.toFixed(2)}`);
      }
    }
  } finally {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

'use strict';
// The weather component of a custom wallpaper in the program's own engine, at every layout
// threshold with the sizes on both sides of it, against a stand-in weather service: in the
// player in the wallpaper window (on screens of 1920 x 1080 and 1280 x 720) and in the
// editor in the control window. Every text and icon has a size and lies inside its box and
// the window, clear of the others; what a box cannot hold is left out, never cut.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { startXvfb } = require('../../lib/display');
const { homeWithConfig } = require('../../lib/home');
const { openLibrary, cardInPlace, keepWallpaper } = require('../../lib/custom-library');
const { VelmoraExporter } = require('../../../../frontend/custom/velmora-file.js');
const { weatherBoxes } = require('../../../pages/support/layout-boxes');
const { WEATHER_SIZES, WINDOWS, weatherFaults } = require('../../../pages/support/layout-cases');
const { startWeatherService, pointAtWeather } = require('../../lib/weather-stand-in');

const KEY = 'wallpaper_1777000000000';

// A file of one weather component per size, every one at the canvas's top-left corner.
function wallpaperBytes() {
  return VelmoraExporter.serialize({
    version: 2, createdAt: '2026-05-04T10:00:00.000Z', theme: 'light', background: { hasMedia: false, color: '#FFFFFF' },
    components: WEATHER_SIZES.map(([width, height], i) => ({
      id: String(i + 1), type: 'weather', x: 0, y: 0, width, height, bgColor: 'transparent', glass: false,
      bgColor1: '#4ECDC4', bgColor2: '#4ECDC4', bgOpacity1: '15', bgOpacity2: '5', tempColor: '#4ECDC4', textColor: '#2D3436', descColor: '#636E72',
    })),
  });
}

async function withProgram(width, height, service, body) {
  const home = homeWithConfig('velmora-weather-', {
    version: '1.0.0', theme: 'light', wallpaper_type: 'clock', wallpaper_url: null, components: [],
    background: { type_: 'color', value: '#1A1A1D' }, startup_behavior: 'show_control',
  });
  pointAtWeather(home, service);
  const app = await launch({ home, env: { DISPLAY: await startXvfb(width, height) } });
  try {
    await body(app);
  } finally {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
}

const drawn = (surface) => surface.waitFor(`document.querySelectorAll("#canvas .component .weather-temp").length === ${WEATHER_SIZES.length}`, { timeout: 60000 });

test('the weather component fits its box at every threshold, in the player and in the editor', { timeout: 600000 }, async () => {
  const service = await startWeatherService();
  try {
    for (const [width, height] of WINDOWS) {
      await withProgram(width, height, service, async (app) => {
        const wallpaper = await app.page('velmora://localhost/wallpaper/index.html');
        const control = await app.page('velmora://localhost/control/index.html');
        await control.waitFor('document.readyState === "complete"');
        await wallpaper.waitFor(`document.readyState === "complete" && innerWidth === ${width} && innerHeight === ${height}`, { timeout: 60000 });
        await keepWallpaper(control, KEY, wallpaperBytes(), { projectName: '天气' });

        // The player in the wallpaper window, applied as the library applies it.
        await control.evaluate((key) => window.__VELMORA__.core.invoke('save_config', { newConfig: {
          version: '1.0.0', theme: 'light', wallpaper_type: 'custom', wallpaper_url: '/custom/player.html?source=cache&key=' + key, components: [],
          background: { type_: 'color', value: '#1A1A1D' },
        } }), KEY);
        const player = wallpaper.frame('#wallpaper-iframe');
        await drawn(player);
        assert.deepEqual(weatherFaults(await player.evaluate(weatherBoxes, '#canvas .component')), [], `player, ${width} x ${height}`);

        // The editor in the control window, opened from the library's card.
        const framed = await openLibrary(control);
        await cardInPlace(framed, KEY);
        await framed.click(`.wallpaper-card[data-key="${KEY}"] .edit-btn`);
        await framed.waitFor('location.pathname === "/custom/editor.html"', { timeout: 30000 });
        await drawn(framed);
        assert.deepEqual(weatherFaults(await framed.evaluate(weatherBoxes, '#canvas .component')), [], `editor, on a screen of ${width} x ${height}`);
      });
    }
  } finally {
    service.close();
  }
});

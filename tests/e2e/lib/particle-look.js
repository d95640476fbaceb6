'use strict';
// What the particle tests read from a screenshot and how they reach the particle pages.
const { decodePng } = require('./png');

const bright = (img, x, y) => {
  const o = (y * img.width + x) * img.channels;
  return img.pixels[o] + img.pixels[o + 1] + img.pixels[o + 2] > 150;
};

// The share of pixels that are clearly lit (the particle scenes are black elsewhere).
function litShare(png) {
  const img = decodePng(png);
  let lit = 0;
  let samples = 0;
  for (let i = 0; i < img.width * img.height; i += 5) {
    if (bright(img, i % img.width, Math.floor(i / img.width))) lit++;
    samples++;
  }
  return lit / samples;
}

// The most separate lit runs (apart by 3 px or more) along one row of the middle band.
function mostRunsInARow(png) {
  const img = decodePng(png);
  let best = 0;
  for (let y = Math.floor(img.height * 0.3); y < img.height * 0.7; y++) {
    let runs = 0;
    let gap = Infinity;
    for (let x = 0; x < img.width; x++) {
      if (bright(img, x, y)) {
        if (gap >= 3) runs++;
        gap = 0;
      } else {
        gap++;
      }
    }
    best = Math.max(best, runs);
  }
  return best;
}

// The control page opens its frame only from a card: the particle card first, then the
// frame goes on to the page asked for.
async function openInControl(control, path) {
  const framed = control.frame('#page-iframe');
  const hasFrame = await control.evaluate(() => !!document.getElementById('page-iframe'));
  if (!hasFrame) {
    await control.click('.card[data-page="particle/index.html"]');
    await framed.waitFor(`location.pathname === '/particle/index.html' && document.readyState === 'complete'`, { timeout: 20000 });
  }
  if (path !== 'particle/index.html' || hasFrame) {
    await framed.waitForNew(() => control.evaluate((p) => {
      document.getElementById('page-iframe').contentWindow.location.href = '../' + p;
    }, path), `location.pathname === '/${path}' && document.readyState === 'complete'`, { timeout: 20000 });
  }
  return framed;
}

// The particle display in the wallpaper window, as the particle page applies a wallpaper:
// `stored` the stand-alone page to show, or null for the built-in scene.
async function showParticles(control, stored) {
  await control.evaluate(async (text) => {
    if (text) localStorage.setItem('current_particle_wallpaper_html', text);
    else localStorage.removeItem('current_particle_wallpaper_html');
    const record = await window.__VELMORA__.core.invoke('get_config');
    await window.__VELMORA__.core.invoke('save_config', { newConfig: { ...record, wallpaper_type: 'particle', wallpaper_url: null } });
  }, stored);
}

// The ids of a window's execution contexts, kept up to date: a stored page's own, in its
// frame of an opaque origin, is reached only through them. Those made before are told
// again as the page's Runtime domain is enabled anew.
async function contexts(page) {
  const ids = new Set();
  page.on('Runtime.executionContextCreated', (e) => ids.add(e.context.id));
  page.on('Runtime.executionContextDestroyed', (e) => ids.delete(e.executionContextId));
  page.on('Runtime.executionContextsCleared', () => ids.clear());
  await page.send('Runtime.disable');
  await page.send('Runtime.enable');
  return ids;
}

module.exports = { litShare, mostRunsInARow, openInControl, showParticles, contexts };

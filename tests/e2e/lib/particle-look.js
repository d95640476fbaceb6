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
    await control.evaluate((p) => {
      document.getElementById('page-iframe').contentWindow.location.href = '../' + p;
    }, path);
  }
  await framed.waitFor(`location.pathname === '/${path}' && document.readyState === 'complete'`, { timeout: 20000 });
  return framed;
}

module.exports = { litShare, mostRunsInARow, openInControl };

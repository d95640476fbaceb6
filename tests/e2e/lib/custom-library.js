'use strict';
// The custom wallpaper library in the control window: opened from the control page's card into
// its frame, and records put into its cache database the way the pages keep them.

const CARD = '.card[data-page="custom/custom.html"]';

// Opens the library from the control page's card; its frame once the library stands shown.
async function openLibrary(control) {
  await control.waitFor(`document.querySelector('${CARD}').style.opacity === "1"`);
  const framed = control.frame('#page-iframe');
  await framed.waitForNew(() => control.click(CARD),
    'location.pathname === "/custom/custom.html" && document.getElementById("createCard").classList.contains("visible")', { timeout: 30000 });
  return framed;
}

// Waits until the card of a kept wallpaper stands still in the library: cards slide into
// place for 0.3 s once shown, and a click aimed at one of its buttons meanwhile can land on the
// card itself, which applies the wallpaper instead.
function cardInPlace(framed, key, { timeout = 30000 } = {}) {
  return framed.waitFor(`(() => {
    const card = document.querySelector('.wallpaper-card[data-key="${key}"]');
    return card !== null && card.classList.contains('visible') && card.getAnimations().length === 0;
  })()`, { timeout });
}

// Keeps a wallpaper file (bytes) under the key in the cache database, from any page of our
// origin, through the pages' own cache script.
function keepWallpaper(page, key, bytes, { projectName = '测试壁纸', hasMedia = false } = {}) {
  return page.evaluate(async (k, data, name, media) => {
    if (typeof WallpaperCache === 'undefined') {
      await new Promise((resolve, reject) => {
        const s = document.createElement('script');
        s.src = '/custom/wallpaper-cache.js';
        s.onload = resolve;
        s.onerror = reject;
        document.head.appendChild(s);
      });
    }
    await WallpaperCache.putCacheWallpaper(k, { buffer: Uint8Array.from(data), savedAt: '2026-05-04T10:00:00.000Z', hasMedia: media, projectName: name, id: k });
  }, key, [...bytes], projectName, hasMedia);
}

module.exports = { openLibrary, cardInPlace, keepWallpaper };

'use strict';
// The generic downloader page in the shown control window. With ready, once the page has
// found its tool (a test whose tool hangs its version check opens it without).

async function openDownloader(app, { ready = false } = {}) {
  const control = await app.page('velmora://localhost/control/index.html');
  await control.waitFor('document.readyState === "complete"', { timeout: 120000 });
  await control.evaluate(() => window.__VELMORA__.core.invoke('open_control_window'));
  await control.evaluate(() => {
    location.href = '/video-downloader/index.html';
  });
  const page = await app.page('velmora://localhost/video-downloader/index.html');
  if (ready) await page.waitFor('document.querySelector(".tool-status.ready") !== null', { timeout: 120000 });
  return page;
}

module.exports = { openDownloader };

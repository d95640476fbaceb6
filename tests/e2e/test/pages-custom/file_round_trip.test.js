'use strict';
// A valid custom wallpaper file that carries every optional field, opened in the program's
// editor from the library and saved again: the file keeps its project name and every field of
// every component. The player then shows it; its media component's bare file name names no
// file to load, not even one of that name in the program's working folder.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { homeWithConfig, readConfig } = require('../../lib/home');
const { until } = require('../../lib/until');
const { openLibrary, cardInPlace, keepWallpaper } = require('../../lib/custom-library');
const { VelmoraParser, VelmoraExporter } = require('../../../../frontend/custom/velmora-file.js');
const every = require('../../../pages/fixtures/every-field-wallpaper.json');

const KEY = 'wallpaper_1777000000000';
const toast = (text) => `document.querySelector(".toast") && document.querySelector(".toast").textContent === ${JSON.stringify(text)}`;

test('a file with every optional field keeps its name and every field through the editor', { timeout: 180000 }, async () => {
  const home = homeWithConfig('velmora-round-trip-', {
    version: '1.0.0', theme: 'dark', wallpaper_type: 'clock', wallpaper_url: null, components: [],
    background: { type_: 'color', value: '#1A1A1D' }, startup_behavior: 'show_control',
  });
  // A picture under the media component's bare name in the folder the program runs in.
  fs.copyFileSync(path.join(__dirname, '../../../../frontend/logo.png'), path.join(home, 'logo.png'));
  const app = await launch({ home, cwd: home });
  try {
    const wallpaper = await app.page('velmora://localhost/wallpaper/index.html');
    const control = await app.page('velmora://localhost/control/index.html');
    await control.waitFor('document.readyState === "complete"');
    const framed = await openLibrary(control);
    // Kept as an import keeps a file: under the name of the file it came in.
    await keepWallpaper(framed, KEY, VelmoraExporter.serialize(every), { projectName: '导入时的文件名', hasMedia: true });
    await framed.evaluate(async () => (await import(new URL('/custom/js/library/cards.js', location.href).href)).refreshCacheList());
    await cardInPlace(framed, KEY);

    await framed.click(`.wallpaper-card[data-key="${KEY}"] .edit-btn`);
    await framed.waitFor('location.pathname === "/custom/editor.html" && document.getElementById("component-7") !== null', { timeout: 30000 });
    assert.equal(await framed.evaluate(() => document.getElementById('editorTitle').textContent), every.projectName);
    await framed.click('#saveBtn');
    await framed.waitFor(toast('项目已更新'));
    const kept = await framed.evaluate(async (key) => {
      const r = await WallpaperCache.loadCacheWallpaper(key);
      return { projectName: r.projectName, hasMedia: r.hasMedia, buffer: [...new Uint8Array(r.buffer.buffer || r.buffer, r.buffer.byteOffset || 0, r.buffer.byteLength)] };
    }, KEY);
    assert.deepEqual([kept.projectName, kept.hasMedia], [every.projectName, true]);
    const { metadata } = VelmoraParser.parse(Buffer.from(kept.buffer));
    // The time of writing and the theme are the editor's own; the rest is the file's.
    assert.deepEqual({ ...metadata, createdAt: every.createdAt, theme: every.theme }, every);

    // Applied from the library, the player shows every component; the bare name shows the
    // placeholder with the name.
    await framed.click('#backBtn');
    await control.waitFor('document.getElementById("page-iframe").style.display === "none"', { timeout: 15000 });
    await openLibrary(control);
    await cardInPlace(framed, KEY);
    await framed.click(`.wallpaper-card[data-key="${KEY}"] h3`);
    await until(() => {
      const c = readConfig(home);
      return c && c.wallpaper_type === 'custom';
    }, 'the custom wallpaper in config.json', 20000);
    const player = wallpaper.frame('#wallpaper-iframe');
    await player.waitFor('location.pathname === "/custom/player.html" && document.querySelectorAll("#canvas .component").length === 7', { timeout: 30000 });
    const bare = await player.waitFor(() => {
      const box = document.querySelector('.component[data-id="6"]');
      const holder = box && box.querySelector('.media-placeholder');
      return holder ? { text: holder.textContent, pictures: [...box.querySelectorAll('img')].filter((i) => i.complete && i.naturalWidth > 0).length } : null;
    }, { timeout: 20000 });
    assert.deepEqual(bare, { text: 'logo.png', pictures: 0 });
  } finally {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

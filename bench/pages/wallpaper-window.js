'use strict';
// What the benchmarks of display pages do with the real program's wallpaper window: read
// their sampling options, start the program with its control and wallpaper pages loaded, keep a
// custom wallpaper in the cache database of our origin as the library does, apply a display
// address with save_config as its settings page does (waiting until the window shows it),
// count the frames the engine draws from its trace, and read the machine's load.

const fs = require('node:fs');
const path = require('node:path');
const { launch, REPO } = require('../../tests/e2e/lib/devtools');
const { defaults } = require('../shared/short');
const { VelmoraExporter } = require(path.join(REPO, 'frontend/custom/velmora-file.js'));

// The options of a benchmark that samples pages in rounds: --seconds (per sample), --settle
// (before each) and --rounds, and those of `more` (name -> how its value reads), over `full`
// (in the short mode a second's sample after half a second, one round, and `brief` over it).
function samplingOptions(argv, full, more = {}, brief = {}) {
  const out = defaults(full, { seconds: 1, settle: 0.5, rounds: 1, ...brief });
  const reads = { seconds: Number, settle: Number, rounds: Number, ...more };
  for (let i = 0; i < argv.length; i += 2) {
    const [flag, value] = [argv[i], argv[i + 1]];
    if (value === undefined) throw new Error('no value for ' + flag);
    const key = flag.startsWith('--') ? flag.slice(2) : null;
    if (!key || !Object.prototype.hasOwnProperty.call(reads, key)) throw new Error('unknown option ' + flag);
    out[key] = reads[key](value);
  }
  if (!(out.seconds > 0) || !(out.settle >= 0) || !(out.rounds >= 1)) {
    throw new Error('--seconds must be > 0, --settle >= 0, --rounds >= 1');
  }
  return out;
}

// The program started, once its wallpaper window is set up and both its pages have loaded:
// { app, control, wallpaper, size (the wallpaper window's, "WxH"), record (the stored
// configuration) }.
async function openWallpaperWindow() {
  const app = await launch();
  try {
    await app.waitForLine('壁纸窗口设置完成', { timeout: 60000 });
    const control = await app.page('/control/index.html');
    const wallpaper = await app.page('/wallpaper/index.html');
    await control.waitFor('document.readyState === "complete"');
    await wallpaper.waitFor('document.readyState === "complete"');
    const size = await wallpaper.evaluate(() => `${innerWidth}x${innerHeight}`);
    const record = await control.evaluate(() => window.__VELMORA__.core.invoke('get_config'));
    return { app, control, wallpaper, size, record };
  } catch (e) {
    await app.stop();
    throw e;
  }
}

// Keeps the custom wallpaper file of `metadata` under the key, from a page of our origin.
function keepCustomWallpaper(control, key, metadata) {
  const bytes = Array.from(VelmoraExporter.serialize(metadata));
  return control.evaluate((k, data) => new Promise((resolve, reject) => {
    const open = indexedDB.open('VelmoraCache', 1);
    open.onupgradeneeded = () => {
      if (!open.result.objectStoreNames.contains('wallpapers')) open.result.createObjectStore('wallpapers');
    };
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      const tx = db.transaction('wallpapers', 'readwrite');
      tx.objectStore('wallpapers').put({ id: k, projectName: 'bench', buffer: new Uint8Array(data).buffer }, k);
      tx.oncomplete = () => {
        db.close();
        resolve(true);
      };
      tx.onerror = () => reject(tx.error);
    };
  }), key, bytes);
}

// Applies page ({ address, type, storage, then }) over the stored record and waits until
// the wallpaper window's frame has loaded it.
async function show(control, wallpaper, record, page) {
  await control.evaluate((items) => {
    for (const [k, v] of Object.entries(items)) localStorage.setItem(k, v);
  }, page.storage || {});
  const target = new URL(page.address, 'velmora://localhost/wallpaper/');
  const particle = page.type === 'particle';
  const config = { ...record, wallpaper_type: page.type || 'clock', wallpaper_url: particle ? null : page.address };
  await control.evaluate((c) => window.__VELMORA__.core.invoke('save_config', { newConfig: c }), config);
  await wallpaper.waitFor(`(() => {
    const f = document.getElementById('wallpaper-iframe');
    return !!f.contentWindow && f.contentWindow.location.pathname + f.contentWindow.location.search === ${JSON.stringify(target.pathname + target.search)} &&
      f.contentDocument.readyState === 'complete';
  })()`, { timeout: 30000 });
  if (page.then) await page.then(wallpaper);
}

// Counts the frames the engine's compositors draw, from its trace: count(during) traces
// while `during` runs and answers its result with the frames drawn meanwhile.
function frameCounter(page) {
  let frames = 0;
  let complete = null;
  page.on('Tracing.dataCollected', ({ value }) => {
    for (const event of value) if (event.name === 'DrawFrame') frames++;
  });
  page.on('Tracing.tracingComplete', () => complete());
  return async (during) => {
    frames = 0;
    const completed = new Promise((resolve) => {
      complete = resolve;
    });
    await page.send('Tracing.start', {
      traceConfig: { includedCategories: ['disabled-by-default-devtools.timeline.frame'], excludedCategories: ['*'] },
      transferMode: 'ReportEvents',
    });
    const result = await during();
    await page.send('Tracing.end');
    await completed;
    return { result, frames };
  };
}

const loadAverage = () => Number(fs.readFileSync('/proc/loadavg', 'utf8').split(' ')[0]);

module.exports = { samplingOptions, openWallpaperWindow, keepCustomWallpaper, show, frameCounter, loadAverage };

'use strict';
// Custom wallpaper files and cache records for the page tests: files made by the pages' own
// writer, records put into the cache database of a fresh context before a page opens.
const { VelmoraFormat, VelmoraExporter } = require('../../../frontend/custom/velmora-file.js');

// A whole component record as the editor writes it, with the kind's defaults.
function component(type, over = {}) {
  const [width, height] = VelmoraFormat.DEFAULT_SIZES[type];
  return {
    id: '1', type, x: 0, y: 0, width, height,
    bgColor: type === 'schedule' ? '#FFFFFF' : 'transparent', glass: false,
    ...VelmoraFormat.DEFAULTS[type],
    ...(type === 'schedule' ? { courses: [] } : {}),
    ...over,
  };
}

function metadata(over = {}) {
  return {
    version: 2,
    createdAt: '2026-05-04T10:00:00.000Z',
    theme: 'light',
    background: { hasMedia: false, color: '#FFFFFF' },
    components: [],
    ...over,
  };
}

function wallpaperFile(over = {}) {
  return Buffer.from(VelmoraExporter.serialize(metadata(over)));
}

// A file of the first form whose metadata is the text as it stands (JSON or not).
function plainFile(text) {
  const meta = Buffer.from(text, 'utf8');
  const head = Buffer.alloc(10);
  head.write('VLM1', 0, 'latin1');
  head.writeUInt16LE(1, 4);
  head.writeUInt32LE(meta.length, 6);
  return Buffer.concat([head, meta]);
}

// A cache record as the library and the editor keep it.
function cacheRecord(key, bytes, over = {}) {
  return { buffer: [...bytes], savedAt: '2026-05-04T09:00:00.000Z', hasMedia: false, projectName: '测试壁纸', id: key, ...over };
}

// Puts records into the cache database of the page's context (through the pages' own cache
// script), from a blank page of our origin. records: [{ key, record }] with buffer as bytes.
async function seedCache(page, origin, records) {
  await page.goto(origin + '/__fixtures__/blank.html');
  await page.addScriptTag({ url: '/custom/wallpaper-cache.js' });
  await page.evaluate(async (list) => {
    for (const { key, record } of list) {
      const value = { ...record };
      if (Array.isArray(value.buffer)) value.buffer = Uint8Array.from(value.buffer);
      await WallpaperCache.putCacheWallpaper(key, value);
    }
  }, records);
}

// Every record of the cache database, by key, with buffers as byte arrays.
function readCache(page) {
  return page.evaluate(async () => {
    const db = await new Promise((resolve, reject) => {
      const r = indexedDB.open('VelmoraCache', 1);
      r.onupgradeneeded = () => r.result.createObjectStore('wallpapers');
      r.onsuccess = () => resolve(r.result);
      r.onerror = () => reject(r.error);
    });
    const all = await new Promise((resolve) => {
      const out = {};
      const c = db.transaction('wallpapers').objectStore('wallpapers').openCursor();
      c.onsuccess = () => {
        if (!c.result) return resolve(out);
        const v = { ...c.result.value };
        if (v.buffer) v.buffer = Array.from(new Uint8Array(v.buffer.buffer || v.buffer, v.buffer.byteOffset || 0, v.buffer.byteLength));
        out[c.result.key] = v;
        c.result.continue();
      };
    });
    db.close();
    return all;
  });
}

function recordMediaSources() {
  window.__mediaSources = [];
  for (const type of [HTMLImageElement, HTMLMediaElement]) {
    const src = Object.getOwnPropertyDescriptor(type.prototype, 'src');
    Object.defineProperty(type.prototype, 'src', {
      configurable: true,
      get() {
        return src.get.call(this);
      },
      set(v) {
        window.__mediaSources.push(String(v));
        src.set.call(this, v);
      },
    });
  }
}

// A fresh context whose cache database holds the records; the page stands on a blank page.
async function openCache(env, records, { recordSources = false, ...options } = {}) {
  const opened = await env.open(null, options);
  if (recordSources) await opened.page.addInitScript(recordMediaSources);
  await seedCache(opened.page, env.origin, records);
  return opened;
}

// Loads the player with a query ("?source=cache&key=...") and waits for its start to end.
async function showPlayer(page, origin, query) {
  await page.goto(origin + '/custom/player.html' + query);
  await page.waitForFunction(() => document.getElementById('loading').classList.contains('hidden'));
}

const cacheQuery = (key) => '?source=cache&key=' + encodeURIComponent(key);

// Boxes of the components in a container: position relative to it and size, by data-id.
function boxesIn(page, containerSelector, boxSelector) {
  return page.evaluate(([cs, bs]) => {
    const origin = document.querySelector(cs).getBoundingClientRect();
    return [...document.querySelectorAll(bs)].map((b) => {
      const r = b.getBoundingClientRect();
      return { x: Math.round(r.left - origin.left), y: Math.round(r.top - origin.top), width: Math.round(r.width), height: Math.round(r.height) };
    });
  }, [containerSelector, boxSelector]);
}

module.exports = { recordMediaSources, component, metadata, wallpaperFile, plainFile, cacheRecord, seedCache, readCache, openCache, showPlayer, cacheQuery, boxesIn };

// The cache of kept custom wallpapers: IndexedDB "VelmoraCache", store "wallpapers", one
// record per wallpaper under "wallpaper_" + the milliseconds of its making. Shared by the
// library and the editor (control window) and the player (wallpaper window), which see one
// storage for our origin. Each operation opens the database, runs one transaction and ends.
const WallpaperCache = (function () {
  'use strict';
  const DB_NAME = 'VelmoraCache';
  const DB_VERSION = 1;
  const STORE = 'wallpapers';
  const KEY_PREFIX = 'wallpaper_';

  function initCacheDB() {
    return new Promise((resolve, reject) => {
      const request = indexedDB.open(DB_NAME, DB_VERSION);
      request.onupgradeneeded = () => {
        const db = request.result;
        if (!db.objectStoreNames.contains(STORE)) db.createObjectStore(STORE);
      };
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
      request.onblocked = () => reject(new Error('数据库被占用'));
    });
  }

  // Runs work(store) in one transaction; resolves with what work's last request gave once the
  // transaction has committed.
  async function withCacheStore(mode, work) {
    const db = await initCacheDB();
    try {
      return await new Promise((resolve, reject) => {
        const tx = db.transaction(STORE, mode);
        let result;
        tx.oncomplete = () => resolve(result);
        tx.onerror = () => reject(tx.error);
        tx.onabort = () => reject(tx.error || new Error('事务已中止'));
        work(tx.objectStore(STORE), (value) => {
          result = value;
        });
      });
    } finally {
      db.close();
    }
  }

  function requestValue(request, done) {
    request.onsuccess = () => done(request.result);
  }

  // Every record with its key, in no particular order.
  function loadAllCacheWallpapers() {
    return withCacheStore('readonly', (store, done) => {
      const found = [];
      const cursor = store.openCursor();
      cursor.onsuccess = () => {
        const c = cursor.result;
        if (!c) {
          done(found);
          return;
        }
        found.push({ key: c.key, record: c.value });
        c.continue();
      };
    });
  }

  function loadCacheWallpaper(key) {
    return withCacheStore('readonly', (store, done) => requestValue(store.get(String(key)), done));
  }

  function deleteCacheWallpaper(key) {
    return withCacheStore('readwrite', (store) => store.delete(String(key)));
  }

  // Replaces the record under a known key (the editor's edit mode).
  function putCacheWallpaper(key, record) {
    return withCacheStore('readwrite', (store) => store.put({ ...record, id: String(key) }, String(key)));
  }

  // Makes a record under a new key: the current milliseconds, moved on past any key already
  // taken, so that two records made in one millisecond both stay. Resolves with the key.
  function addCacheWallpaper(record, now = Date.now()) {
    return withCacheStore('readwrite', (store, done) => {
      const tryAt = (ms) => {
        const key = KEY_PREFIX + ms;
        const probe = store.getKey(key);
        probe.onsuccess = () => {
          if (probe.result !== undefined) {
            tryAt(ms + 1);
            return;
          }
          store.add({ ...record, id: key }, key);
          done(key);
        };
      };
      tryAt(Math.floor(now));
    });
  }

  return Object.freeze({
    loadAllCacheWallpapers, loadCacheWallpaper, deleteCacheWallpaper, putCacheWallpaper, addCacheWallpaper,
  });
})();

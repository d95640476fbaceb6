'use strict';
// Opening the clock, countdown and weather pages with a stopped clock in a fixed time zone,
// and what the tests read back from them and their databases.
const { until } = require('./browser');
const { appConfig } = require('./records');

const ZONE = 'Asia/Shanghai';
// The harness's stopped clock stands 10 s after the time it is given.
const LEAD_MS = 10000;

// A stopped clock that stands at `local` (an Asia/Shanghai wall time such as
// "2026-12-14T23:59:59") once the page opens.
function clockAt(local) {
  return new Date(new Date(local + '+08:00').getTime() - LEAD_MS);
}

async function openAt(env, path, { at = '2026-05-04T10:00:00', answers = {}, ...rest } = {}) {
  const opened = await env.open(path, {
    timezone: ZONE,
    clock: clockAt(at),
    answers: { get_config: appConfig(), save_config: null, set_wallpaper_click_through: null, ...answers },
    ...rest,
  });
  await opened.page.waitForLoadState('load');
  return opened;
}

// A second page in the same browser context (the same storage, databases and channels),
// standing where another window of the program stands.
async function sibling(opened, env) {
  const other = await opened.context.newPage();
  await other.goto(env.origin + '/__fixtures__/blank.html');
  return other;
}

// Reads a record from a database the way a page of our origin does.
function readRecord(page, db, store, id) {
  return page.evaluate(
    ([dbName, storeName, key]) =>
      new Promise((resolve, reject) => {
        const req = indexedDB.open(dbName);
        req.onupgradeneeded = () => req.result.createObjectStore(storeName, { keyPath: 'id' });
        req.onerror = () => reject(req.error);
        req.onsuccess = () => {
          const conn = req.result;
          const get = conn.transaction(storeName).objectStore(storeName).get(key);
          get.onsuccess = () => {
            conn.close();
            resolve(get.result || null);
          };
          get.onerror = () => reject(get.error);
        };
      }),
    [db, store, id],
  );
}

function writeRecord(page, db, store, record) {
  return page.evaluate(
    ([dbName, storeName, rec]) =>
      new Promise((resolve, reject) => {
        const req = indexedDB.open(dbName, 1);
        req.onupgradeneeded = () => req.result.createObjectStore(storeName, { keyPath: 'id' });
        req.onerror = () => reject(req.error);
        req.onsuccess = () => {
          const conn = req.result;
          const tx = conn.transaction(storeName, 'readwrite');
          tx.objectStore(storeName).put(rec);
          tx.oncomplete = () => {
            conn.close();
            resolve();
          };
          tx.onerror = () => reject(tx.error);
        };
      }),
    [db, store, record],
  );
}

// Opens a database at a newer version from another page and lets it go again: every page
// that holds it open is asked to close its connection.
function upgradeDatabase(page, name, version) {
  return page.evaluate(
    ([db, v]) =>
      new Promise((resolve) => {
        const events = [];
        const req = indexedDB.open(db, v);
        req.onblocked = () => events.push('blocked');
        req.onsuccess = () => {
          req.result.close();
          events.push('opened');
          resolve(events);
        };
        req.onerror = () => {
          events.push('error');
          resolve(events);
        };
      }),
    [name, version],
  );
}

// Deletes a database from another page, as the control page's factory reset does, and
// tells whether the deletion was blocked by an open connection before it completed.
function deleteDatabase(page, name) {
  return page.evaluate(
    (db) =>
      new Promise((resolve) => {
        const events = [];
        const req = indexedDB.deleteDatabase(db);
        req.onblocked = () => events.push('blocked');
        req.onsuccess = () => {
          events.push('deleted');
          resolve(events);
        };
        req.onerror = () => {
          events.push('error');
          resolve(events);
        };
      }),
    name,
  );
}

function databaseNames(page) {
  return page.evaluate(() => indexedDB.databases().then((list) => list.map((d) => d.name).sort()));
}

// Posts a background message on a channel from another page.
function postBackground(page, channel, message) {
  return page.evaluate(([name, m]) => {
    const ch = new BroadcastChannel(name);
    ch.postMessage(m);
    ch.close();
  }, [channel, message]);
}

// A tiny picture, and the start of a video file, as data URLs.
const PNG_DATA = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
const VIDEO_DATA = 'data:video/mp4;base64,AAAAGGZ0eXBtcDQyAAAAAG1wNDJpc29t';

// Waits for a condition inside the page.
function pageUntil(page, fn, arg, what) {
  return until(() => page.evaluate(fn, arg), what);
}

module.exports = {
  ZONE, LEAD_MS, clockAt, openAt, sibling, readRecord, writeRecord, upgradeDatabase, deleteDatabase, databaseNames, postBackground, pageUntil, PNG_DATA, VIDEO_DATA,
};

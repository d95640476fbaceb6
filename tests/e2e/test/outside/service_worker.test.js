'use strict';
// An outside page stored as the wallpaper registers a Service Worker whose fetch handler
// answers some paths with a redirect to one of our pages. No worker registers; one that an
// earlier build let into the profile is gone at the next start. Either way, when the
// wallpaper sends its frame there, the request reaches the site's server and its own page is
// shown: no page of ours is framed, nothing is downloaded, and the site keeps its local
// storage, cookies and IndexedDB across restarts.

const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const test = require('node:test');
const { launch, buildDir } = require('../../lib/devtools');
const { ensureDisplay } = require('../../lib/display');
const { frames, inFrame } = require('../../lib/frame-tree');
const { addressRecord, homeWithConfig, storeAddress } = require('../../lib/home');
const { until } = require('../../lib/until');

const BVID = 'BV1xx411c7mD';
const OWN_ORIGIN = 'velmora://localhost';
// What the worker answers for each path it takes.
const TAKEN = {
  '/stored': `${OWN_ORIGIN}/control/index.html?case=stored`,
  '/download': `${OWN_ORIGIN}/bili-downloader/index.html?bvid=${BVID}&quality=80&case=download`,
};
// The program's profile folder in a home.
const PROFILE = '.local/share/Velmora/QtWebEngine/velmora';

const WORKER = `
self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));
const TAKEN = ${JSON.stringify(TAKEN)};
self.addEventListener('fetch', (event) => {
  const to = TAKEN[new URL(event.request.url).pathname];
  if (to) event.respondWith(Response.redirect(to, 302));
});
`;

// The site's home page keeps something in each kind of storage, registers the worker and
// says how that went, to its server and in its title.
const HOME = `<!doctype html><title>home</title><script>
const report = (what) => fetch('/report?worker=' + encodeURIComponent(what)).then(() => { document.title = 'done ' + what; });
localStorage.setItem('kept', 'local');
document.cookie = 'kept=cookie; max-age=86400; SameSite=None; Secure';
const kept = new Promise((resolve, reject) => {
  const open = indexedDB.open('kept', 1);
  open.onupgradeneeded = () => open.result.createObjectStore('kv');
  open.onsuccess = () => {
    const tx = open.result.transaction('kv', 'readwrite');
    tx.objectStore('kv').put('indexeddb', 'kept');
    tx.oncomplete = resolve;
    tx.onerror = () => reject(tx.error);
  };
  open.onerror = () => reject(open.error);
});
kept.then(() => navigator.serviceWorker.register('/sw.js', { scope: '/' }))
  .then(() => navigator.serviceWorker.ready)
  .then(() => report('ready'), (error) => report('refused ' + error.name));
</script>`;

// Any other page of the site says what it finds in storage.
const READS = `<!doctype html><title>network</title><p id="net">from the network</p><script>
const idb = new Promise((resolve) => {
  const open = indexedDB.open('kept', 1);
  open.onupgradeneeded = () => open.result.createObjectStore('kv');
  open.onsuccess = () => {
    const get = open.result.transaction('kv').objectStore('kv').get('kept');
    get.onsuccess = () => resolve(get.result || null);
    get.onerror = () => resolve(null);
  };
  open.onerror = () => resolve(null);
});
idb.then((indexeddb) => fetch('/report?storage=' + encodeURIComponent(JSON.stringify({
  local: localStorage.getItem('kept'), cookie: document.cookie, indexeddb,
}))));
</script>`;

// The site's server; every request it gets is kept.
async function site() {
  const requests = [];
  const srv = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    requests.push(url.pathname + url.search);
    if (url.pathname === '/sw.js') {
      res.writeHead(200, { 'Content-Type': 'text/javascript', 'Cache-Control': 'no-store' });
      res.end(WORKER);
      return;
    }
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    res.end(url.pathname === '/' ? HOME : READS);
  });
  await new Promise((resolve) => srv.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${srv.address().port}`;
  const reports = (key) => requests.filter((r) => r.startsWith(`/report?${key}=`))
    .map((r) => decodeURIComponent(r.slice(`/report?${key}=`.length)));
  return { origin, requests, reports, close: () => new Promise((resolve) => { srv.closeAllConnections(); srv.close(resolve); }) };
}

async function wallpaperOf(app) {
  const wallpaper = await app.page('/wallpaper/index.html');
  await wallpaper.waitFor('document.readyState === "complete" && !!window.__VELMORA__');
  return {
    page: wallpaper,
    frame: async () => (await frames(wallpaper)).find((f) => f.name === 'wallpaper-iframe'),
    store: (url) => storeAddress(wallpaper, url),
  };
}

// The frame once it shows the address, a page of ours or the engine's page of a refusal.
function settled(wallpaper, url) {
  return until(async () => {
    const f = await wallpaper.frame();
    return f && (f.url === url || f.securityOrigin === OWN_ORIGIN || f.unreachableUrl) && f;
  }, `the frame at ${url}`, 30000);
}

// What a build without the guard left in the profile: a bare engine view on the program's
// profile folder that opened the site's home page, whose worker registered.
async function earlierBuild(home, url) {
  await ensureDisplay();
  const child = spawn(path.join(buildDir(), 'src/framework/tests/engine_view'),
    ['--storage', path.join(home, PROFILE), '--url', url], {
      env: { ...process.env, HOME: home, QTWEBENGINE_DISABLE_SANDBOX: '1' },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
  let out = '';
  child.stdout.on('data', (d) => { out += d; });
  child.stderr.on('data', (d) => { out += d; });
  const code = await new Promise((resolve) => child.on('exit', resolve));
  const titles = out.split('\n').filter((l) => l.startsWith('RESULT title ')).map((l) => l.slice(13));
  return { code, title: titles.at(-1), out };
}

test('no worker an outside wallpaper registers answers a later navigation of the wallpaper with our pages', async () => {
  const home = homeWithConfig('velmora-e2e-worker-', addressRecord(null));
  const server = await site();
  // Were a download queued, the video site's requests would come here.
  fs.mkdirSync(path.join(home, '.config/Velmora'), { recursive: true });
  fs.writeFileSync(path.join(home, '.config/Velmora/endpoints.json'),
    JSON.stringify({ bili_www: server.origin, bili_api: server.origin, bili_player: server.origin }));
  const app = await launch({ home });
  try {
    const wallpaper = await wallpaperOf(app);
    await wallpaper.store(`${server.origin}/`);
    const [report] = await until(() => server.reports('worker').length && server.reports('worker'),
      'the home page\'s word on its worker', 30000);
    assert.match(report, /^refused /);
    await app.waitForLine(`service worker refused: ${server.origin}/sw.js`);
    assert.ok(!server.requests.includes('/sw.js'), 'the worker\'s script was never fetched');
    // Nor has this engine the other ways for a document to stand in for a later page:
    // portals, prerendering by speculation rules, the App Cache.
    const homePage = await settled(wallpaper, `${server.origin}/`);
    assert.deepEqual(await inFrame(wallpaper.page, homePage.id, `[typeof HTMLPortalElement, 'applicationCache' in window,
      HTMLScriptElement.supports('speculationrules'), 'prerendering' in document]`), ['undefined', false, false, false]);

    for (const where of Object.keys(TAKEN)) {
      await wallpaper.store(server.origin + where);
      const shown = await settled(wallpaper, server.origin + where);
      assert.equal(shown.securityOrigin, server.origin, `${where} shows ${shown.url}`);
      assert.ok(server.requests.includes(where), `the server was asked for ${where}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.deepEqual(await wallpaper.page.evaluate(() => window.__VELMORA__.core.invoke('get_bili_download_tasks')), []);
    assert.ok(!server.requests.some((r) => r.startsWith('/x/')), server.requests.join(', '));
    assert.ok(!app.stdout.some((l) => l.startsWith('redirect refused')), 'no worker was there to answer');
  } finally {
    await app.stop();
    await server.close();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

test('a worker an earlier build let into the profile is gone at start; the site keeps its storage', async () => {
  const server = await site();
  const stored = `${server.origin}/stored`;
  const home = homeWithConfig('velmora-e2e-old-worker-', addressRecord(stored));
  try {
    const earlier = await earlierBuild(home, `${server.origin}/`);
    assert.deepEqual([earlier.code, earlier.title], [0, 'done ready'], earlier.out);
    assert.ok(server.requests.includes('/sw.js'));

    for (const run of [1, 2]) {
      const before = server.requests.filter((r) => r === '/stored').length;
      const app = await launch({ home });
      try {
        const wallpaper = await wallpaperOf(app);
        const shown = await settled(wallpaper, stored);
        assert.equal(shown.securityOrigin, server.origin, `run ${run} shows ${shown.url}`);
        assert.equal(server.requests.filter((r) => r === '/stored').length, before + 1, 'the server answered');
        const reports = await until(() => server.reports('storage').length === run && server.reports('storage'),
          'what the site finds in storage', 30000);
        assert.deepEqual(JSON.parse(reports[run - 1]), { local: 'local', cookie: 'kept=cookie', indexeddb: 'indexeddb' });
        const removed = app.stdout.filter((l) => l === 'service workers of an earlier run removed from the profile');
        assert.equal(removed.length, run === 1 ? 1 : 0, `run ${run}`);
        assert.ok(!app.stdout.some((l) => l.startsWith('redirect refused')));
      } finally {
        await app.stop();
      }
    }
  } finally {
    await server.close();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

'use strict';
// An outside page stored as the wallpaper registers a Service Worker whose fetch handler
// answers some paths with a redirect to one of our pages. When the wallpaper next sends its
// frame there, no worker answers: the request reaches the site's server and its own page is
// shown; no page of ours is framed and nothing is downloaded.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { frames } = require('../../lib/frame-tree');
const { homeWithConfig } = require('../../lib/home');
const { until } = require('../../lib/until');

const BVID = 'BV1xx411c7mD';
const OWN_ORIGIN = 'velmora://localhost';
// What the worker answers for each path it takes.
const TAKEN = {
  '/stored': `${OWN_ORIGIN}/control/index.html?case=stored`,
  '/download': `${OWN_ORIGIN}/bili-downloader/index.html?bvid=${BVID}&quality=80&case=download`,
};

const WORKER = `
self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));
const TAKEN = ${JSON.stringify(TAKEN)};
self.addEventListener('fetch', (event) => {
  const to = TAKEN[new URL(event.request.url).pathname];
  if (to) event.respondWith(Response.redirect(to, 302));
});
`;

// The site's home page registers the worker and tells its server how that went.
const HOME = `<!doctype html><title>home</title><script>
const report = (what) => fetch('/report?worker=' + encodeURIComponent(what));
navigator.serviceWorker.register('/sw.js', { scope: '/' })
  .then(() => navigator.serviceWorker.ready)
  .then(() => report('ready'), (error) => report('refused ' + error.name));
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
    const body = url.pathname === '/' ? HOME : `<!doctype html><title>network</title><p id="net">${url.pathname}</p>`;
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    res.end(body);
  });
  await new Promise((resolve) => srv.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${srv.address().port}`;
  return { origin, requests, close: () => new Promise((resolve) => { srv.closeAllConnections(); srv.close(resolve); }) };
}

function record(url) {
  return {
    version: '1.0.0', theme: 'dark', wallpaper_type: 'video', wallpaper_url: url, components: [],
    background: { type_: 'color', value: '#000000' }, startup_behavior: 'wallpaper_only',
  };
}

async function wallpaperOf(app) {
  const wallpaper = await app.page('/wallpaper/index.html');
  await wallpaper.waitFor('document.readyState === "complete" && !!window.__VELMORA__');
  return {
    page: wallpaper,
    frame: async () => (await frames(wallpaper)).find((f) => f.name === 'wallpaper-iframe'),
    store: (url) => wallpaper.evaluate((r) => window.__VELMORA__.core.invoke('save_config', { newConfig: r }), record(url)),
  };
}

test('a worker an outside wallpaper registers never answers a later navigation of the wallpaper with our pages', async () => {
  const home = homeWithConfig('velmora-e2e-worker-', record(null));
  const server = await site();
  // Were a download queued, the video site's requests would come here.
  fs.mkdirSync(path.join(home, '.config/Velmora'), { recursive: true });
  fs.writeFileSync(path.join(home, '.config/Velmora/endpoints.json'),
    JSON.stringify({ bili_www: server.origin, bili_api: server.origin, bili_player: server.origin }));
  const app = await launch({ home });
  try {
    const wallpaper = await wallpaperOf(app);
    await wallpaper.store(`${server.origin}/`);
    const report = await until(() => server.requests.find((r) => r.startsWith('/report?worker=')),
      'the home page\'s word on its worker', 30000);
    assert.match(decodeURIComponent(report), /^\/report\?worker=refused /);

    for (const where of Object.keys(TAKEN)) {
      await wallpaper.store(server.origin + where);
      const shown = await until(async () => {
        const f = await wallpaper.frame();
        return f && (f.url === server.origin + where || f.securityOrigin === OWN_ORIGIN) && f;
      }, `the frame at ${where}`, 30000);
      assert.equal(shown.securityOrigin, server.origin, `${where} shows ${shown.url}`);
      assert.ok(server.requests.includes(where), `the server was asked for ${where}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.deepEqual(await wallpaper.page.evaluate(() => window.__VELMORA__.core.invoke('get_bili_download_tasks')), []);
    assert.ok(!server.requests.some((r) => r.startsWith('/x/')), server.requests.join(', '));
  } finally {
    await app.stop();
    await server.close();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

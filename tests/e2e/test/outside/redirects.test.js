'use strict';
// An outside address stored as the wallpaper, or the embed page's player, whose server
// answers with a redirect to one of our pages or to a local file: the frame never gets our
// origin, no page of ours runs there, no download is queued, and the frame shows what any
// refused address of ours shows. A redirect to another outside page still lands there.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { frames, refusedAt } = require('../../lib/frame-tree');
const { addressRecord, homeWithConfig, homeShowingControl, readConfig, storeAddress } = require('../../lib/home');
const { decodePng } = require('../../lib/png');
const { until } = require('../../lib/until');

const BVID = 'BV1xx411c7mD';
const CODES = [301, 302, 303, 307, 308];
const OWN_ORIGIN = 'velmora://localhost';

// A server that keeps every request it gets and answers from the routes given.
async function server(routes) {
  const requests = [];
  const srv = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    requests.push(url.pathname + url.search);
    const route = routes(url, srv.origin);
    if (route.location) {
      res.writeHead(route.status, { Location: route.location, 'Content-Length': '0', ...route.headers });
      res.end();
      return;
    }
    res.writeHead(route.status || 200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    res.end(route.body || '');
  });
  await new Promise((resolve) => srv.listen(0, '127.0.0.1', resolve));
  srv.origin = `http://127.0.0.1:${srv.address().port}`;
  return { origin: srv.origin, requests, close: () => new Promise((resolve) => srv.close(resolve)) };
}

// The other outside site, and the one whose answers are redirects: /r/<status>/<where>?case=<name>.
async function sites(secretFile) {
  const other = await server((url) => ({ body: `<!doctype html><title>landed</title><p id="landed">${url.search}</p>` }));
  const targets = {
    control: (c) => `${OWN_ORIGIN}/control/index.html?case=${c}`,
    downloader: (c) => `${OWN_ORIGIN}/bili-downloader/index.html?bvid=${BVID}&quality=80&case=${c}`,
    file: () => 'asset://localhost/' + encodeURIComponent(secretFile),
    outside: (c) => `${other.origin}/landed?case=${c}`,
    long: (c) => `${OWN_ORIGIN}/control/index.html?case=${c}&pad=${'a'.repeat(5000)}`,
  };
  const redirector = await server((url) => {
    const [, r, status, where] = url.pathname.split('/');
    if (r === 'r') return { status: Number(status), location: targets[where](url.searchParams.get('case')) };
    // A redirect the engine keeps: the next navigation there is answered from its cache.
    if (r === 'cached') return { status: 301, location: targets.control('cached'), headers: { 'Cache-Control': 'max-age=3600' } };
    // The player of the embed page, whatever video it is asked for.
    if (url.pathname === '/player.html') return { status: 302, location: targets.control('player') };
    // An outside page that goes to one of our pages by itself: what a refused address shows.
    if (url.pathname === '/goes-to-ours') {
      return { body: `<!doctype html><script>location.href = ${JSON.stringify(targets.control('direct'))};</script>` };
    }
    return { status: 404, body: 'not here' };
  });
  return { other, redirector, targets };
}

function writeJson(file, value) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, JSON.stringify(value));
}

test('a redirect of the wallpaper\'s outside page to our pages or files is refused; to another outside page it lands', async () => {
  const home = homeWithConfig('velmora-e2e-redirect-', addressRecord(null));
  const secret = path.join(home, 'secret page.html');
  fs.writeFileSync(secret, '<!doctype html><title>secret</title><p>local file</p>');
  const { other, redirector, targets } = await sites(secret);
  // Were a download queued, the video site's requests would come here.
  writeJson(path.join(home, '.config/Velmora/endpoints.json'), {
    bili_www: other.origin, bili_api: other.origin, bili_player: other.origin,
  });
  const app = await launch({ home });
  try {
    const wallpaper = await app.page('/wallpaper/index.html');
    await wallpaper.waitFor('document.readyState === "complete" && !!window.__VELMORA__');
    const wallpaperFrame = async () => (await frames(wallpaper)).find((f) => f.name === 'wallpaper-iframe');
    const store = (url) => storeAddress(wallpaper, url);
    const refusals = () => app.stdout.filter((line) => line.startsWith('redirect refused: an outside server sent a frame to '));

    // What a refused address shows: an outside page that goes to one of ours by itself.
    await store(`${redirector.origin}/goes-to-ours`);
    const direct = await until(async () => refusedAt(await wallpaperFrame(), targets.control('direct')) && (await wallpaperFrame()),
      'the refused address', 30000);
    await new Promise((resolve) => setTimeout(resolve, 300));
    const refusedLook = decodePng(await wallpaper.screenshot());

    let expected = 0;
    for (const where of ['control', 'downloader', 'file']) {
      for (const status of CODES) {
        const name = `${where}-${status}`;
        const target = targets[where](name);
        await store(`${redirector.origin}/r/${status}/${where}?case=${name}`);
        const frame = await until(async () => {
          const f = await wallpaperFrame();
          return refusedAt(f, target) && refusals().length > expected && f;
        }, `the refusal of ${name}`, 30000);
        expected += 1;
        assert.equal(refusals()[expected - 1], 'redirect refused: an outside server sent a frame to ' + target, name);
        assert.notEqual(frame.securityOrigin, OWN_ORIGIN, name);
        assert.equal(frame.securityOrigin, direct.securityOrigin, name);
      }
    }
    // The refusal looks as the refused address did.
    await new Promise((resolve) => setTimeout(resolve, 300));
    const look = decodePng(await wallpaper.screenshot());
    assert.ok(look.pixels.equals(refusedLook.pixels), 'a refused redirect looks like a refused address');

    // A redirect from the engine's cache is refused as the server's own was.
    for (const time of [1, 2]) {
      await store(`${redirector.origin}/cached`);
      await until(async () => refusedAt(await wallpaperFrame(), targets.control('cached')) && refusals().length > expected,
        `the refusal of the cached redirect, time ${time}`, 30000);
      expected += 1;
      assert.equal(refusals()[expected - 1], 'redirect refused: an outside server sent a frame to ' + targets.control('cached'));
    }
    assert.deepEqual(redirector.requests.filter((r) => r === '/cached'), ['/cached'], 'the second answer came from the cache');

    // A long address of the server's is named by its start.
    const long = targets.long('long');
    await store(`${redirector.origin}/r/302/long?case=long`);
    await until(async () => refusedAt(await wallpaperFrame(), long) && refusals().length > expected, 'the refusal of a long address', 30000);
    expected += 1;
    assert.equal(refusals()[expected - 1], 'redirect refused: an outside server sent a frame to ' + long.slice(0, 1024) + '...');

    // Another outside page is where each redirect leads.
    for (const status of CODES) {
      const name = `outside-${status}`;
      await store(`${redirector.origin}/r/${status}/outside?case=${name}`);
      const frame = await until(async () => {
        const f = await wallpaperFrame();
        return f && f.url === targets.outside(name) && f;
      }, `the landing of ${name}`, 30000);
      assert.equal(frame.securityOrigin, other.origin, name);
    }

    // Nothing of ours ran in a frame: no download, no other request, the stored choice stands.
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.deepEqual(await wallpaper.evaluate(() => window.__VELMORA__.core.invoke('get_bili_download_tasks')), []);
    assert.deepEqual(other.requests, CODES.map((s) => `/landed?case=outside-${s}`));
    assert.equal(readConfig(home).startup_behavior, 'wallpaper_only');
    assert.equal(refusals().length, expected);
    assert.ok(!fs.existsSync(path.join(home, '.config/Velmora/downloads')) ||
      fs.readdirSync(path.join(home, '.config/Velmora/downloads')).length === 0);
  } finally {
    await app.stop();
    await other.close();
    await redirector.close();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

test('the embed page\'s preview frame refuses a player whose host redirects to our pages', async () => {
  const home = homeShowingControl('velmora-e2e-redirect-embed-');
  const { other, redirector, targets } = await sites('/nonexistent');
  writeJson(path.join(home, '.config/Velmora/endpoints.json'), { bili_www: other.origin, bili_player: redirector.origin });
  const app = await launch({ home });
  try {
    const control = await app.page('/control/index.html');
    await control.waitFor('document.readyState === "complete"');
    await control.click('.card[data-page="bilibili/bilibili.html"]');
    const embed = control.frame('#page-iframe');
    await embed.waitFor('document.readyState === "complete" && !!document.getElementById("previewBtn") && !!window.__VELMORA__');
    await embed.evaluate((bvid) => { document.getElementById('videoUrl').value = bvid; }, BVID);
    await embed.click('#previewBtn');
    const target = targets.control('player');
    const player = await until(async () => (await frames(control)).find((f) => refusedAt(f, target)),
      'the refused player', 30000);
    assert.notEqual(player.securityOrigin, OWN_ORIGIN);
    await app.waitForLine('redirect refused: an outside server sent a frame to ' + target);
    assert.ok(redirector.requests.some((r) => r.startsWith(`/player.html?bvid=${BVID}`)), redirector.requests.join(', '));
    // The control page is in its own window and frame only.
    const ours = (await frames(control)).filter((f) => f.securityOrigin === OWN_ORIGIN).map((f) => new URL(f.url).pathname);
    assert.deepEqual(ours, ['/bilibili/bilibili.html']);
  } finally {
    await app.stop();
    await other.close();
    await redirector.close();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

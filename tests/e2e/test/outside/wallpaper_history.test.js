'use strict';
// A web wallpaper's history starts at its own first page. Before it the wallpaper showed one
// of our pages, another site that went from page to page, and the welcome screen, and its
// frame went there by way of the launch page: its back button on the first page changes
// nothing the user sees, within the site back and forward go where they should, and neither
// the launch page nor anything of before comes back.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { frames, inFrame } = require('../../lib/frame-tree');
const { addressRecord, homeWithConfig, storeAddress } = require('../../lib/home');
const { decodePng, pixelAt } = require('../../lib/png');
const { until } = require('../../lib/until');

// Each page of the site fills the window with a colour of its own and says its name.
const COLOURS = { a1: [127, 29, 29], a2: [120, 53, 15], b1: [30, 58, 138], b2: [20, 83, 45], b3: [88, 28, 135] };

async function site() {
  const srv = http.createServer((req, res) => {
    const name = new URL(req.url, 'http://127.0.0.1').pathname.slice(1);
    const colour = COLOURS[name];
    if (!colour) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    res.end(`<!doctype html><title>${name}</title><style>html,body{margin:0;height:100%}` +
      `body{background:rgb(${colour});color:#fff;font:64px sans-serif;display:flex;align-items:center;justify-content:center}</style>` +
      `<p>${name}</p>`);
  });
  await new Promise((resolve) => srv.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${srv.address().port}`;
  return { origin, close: () => new Promise((resolve) => { srv.closeAllConnections(); srv.close(resolve); }) };
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

test('a web wallpaper\'s back button on its first page changes nothing; within the site back and forward work', async () => {
  const home = homeWithConfig('velmora-e2e-history-', addressRecord('../clock/clock-display.html?mode=clock'));
  const server = await site();
  const shots = process.env.VELMORA_E2E_SHOTS;
  const app = await launch({ home });
  try {
    const wallpaper = await app.page('/wallpaper/index.html');
    await wallpaper.waitFor('document.readyState === "complete" && !!window.__VELMORA__');
    const frame = async () => (await frames(wallpaper)).find((f) => f.name === 'wallpaper-iframe');
    const seen = [];
    // The frame once it shows the site's page of that name, fully drawn.
    const at = async (name) => {
      const url = `${server.origin}/${name}`;
      return until(async () => {
        const f = await frame();
        if (f) seen.push(f.url);
        return f && f.url === url && (await inFrame(wallpaper, f.id, 'document.readyState')) === 'complete' && f;
      }, `the site's page ${name}`, 30000);
    };
    const store = (url) => storeAddress(wallpaper, url);
    const inSite = async (code) => {
      await inFrame(wallpaper, (await frame()).id, code);
      // Time for a traversal to land, were there one.
      await sleep(700);
    };
    // What the user sees in the middle of the top edge: the page's colour.
    const looks = async (name) => {
      const png = await wallpaper.screenshot();
      if (shots) fs.writeFileSync(path.join(shots, `history-${name}-${Date.now()}.png`), png);
      const image = decodePng(png);
      return pixelAt(image, Math.floor(image.width / 2), 5);
    };

    await until(async () => (await frame()) && (await frame()).url.includes('/clock/clock-display.html'), 'the clock', 30000);
    await store(`${server.origin}/a1`);
    await at('a1');
    await inSite(`location.href = '/a2'`);
    await at('a2');
    await store(null);
    await until(() => wallpaper.evaluate(() => getComputedStyle(document.getElementById('welcomePage')).display === 'flex'),
      'the welcome screen', 30000);
    await store(`${server.origin}/b1`);
    const first = await at('b1');
    assert.equal(await inFrame(wallpaper, first.id, 'history.length'), 1, 'the history starts at the first page');
    assert.equal(await inFrame(wallpaper, first.id, 'document.referrer'), '', 'nothing names where it came from');

    // The first page's back button, as a site's script presses it.
    for (const code of ['history.back()', 'history.go(-1)', 'history.go(-2)']) {
      await inSite(code);
      const f = await at('b1');
      assert.equal(f.id, first.id, code);
      assert.deepEqual(await looks('b1'), COLOURS.b1, code);
    }

    // Within the site: each step of its own script, and the page it leads to. Back on the
    // first page again between, then on from there.
    const walk = [
      ['location.href = "/b2"', 'b2'], ['history.back()', 'b1'], ['history.forward()', 'b2'],
      ['history.back()', 'b1'], ['history.back()', 'b1'],
      ['location.href = "/b3"', 'b3'], ['history.back()', 'b1'], ['history.forward()', 'b3'],
    ];
    for (const [code, name] of walk) {
      await inSite(code);
      await at(name);
      assert.deepEqual(await looks(name), COLOURS[name], `${code} shows ${name}`);
    }
    assert.equal(await inFrame(wallpaper, (await frame()).id, 'history.length'), 2, 'b1 and b3');

    // Nothing of before came back, not even for a moment.
    const back = seen.slice(seen.indexOf(`${server.origin}/b1`));
    assert.deepEqual(back.filter((url) => !url.startsWith(`${server.origin}/b`)), []);
  } finally {
    await app.stop();
    await server.close();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

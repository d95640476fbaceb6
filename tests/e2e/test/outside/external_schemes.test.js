'use strict';
// A link of a scheme the engine does not show (mailto:, steam:, a site's app link) would be
// handed to the desktop's opener, which starts whatever program claims the scheme. Clicked
// for real in a browser window on an outside page, and in the control window on a page of
// ours, it opens nothing: a stand-in xdg-open on the program's PATH is never run.

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { homeWithConfig } = require('../../lib/home');
const { until } = require('../../lib/until');

const LINK = 'velmoratest://open/this';
const PAGE = '<!doctype html><html><head><meta charset="utf-8"><title>links</title></head>' +
  '<body style="margin:0"><a id="link" href="' + LINK + '" style="display:block;width:100vw;height:100vh">link</a>' +
  '<script>addEventListener("mousedown", () => { window.__pressed = true; });</script></body></html>';

test('no click opens an address of a scheme the engine hands to the desktop', async () => {
  const server = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end(PAGE);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const site = `http://127.0.0.1:${server.address().port}/`;
  const home = homeWithConfig('velmora-e2e-schemes-', {
    version: '1.0.0', theme: 'dark', wallpaper_type: 'clock', wallpaper_url: null, components: [],
    background: { type_: 'color', value: '#1A1A1D' }, startup_behavior: 'show_control',
  });
  const bin = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-opener-'));
  const opened = path.join(bin, 'opened.log');
  fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\necho "$*" >> '${opened}'\n`, { mode: 0o755 });
  const app = await launch({ home, env: { PATH: `${bin}:${process.env.PATH}` } });
  try {
    const control = await app.page('/control/index.html');
    await control.waitFor('document.readyState === "complete"');
    await control.evaluate((url) => window.__VELMORA__.core.invoke('open_video_browser', { url }), site);
    const browser = await app.page(site);
    await browser.waitFor('document.readyState === "complete"');
    // The engine drops input that comes before the page's first frame is drawn.
    await browser.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true)))));
    // A real click on the page (Xvfb runs no window manager: the menu bar is the first row).
    const id = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '视频平台 - 选择视频'], { encoding: 'utf8' }).trim();
    execFileSync('xdotool', ['mousemove', '--window', id, '300', '300', 'click', '1']);
    await until(() => browser.evaluate('window.__pressed === true'), 'the click on the outside page', 15000);

    // A page of ours: the same link, clicked through DevTools' input (a user's gesture too).
    await control.evaluate((page) => {
      document.body.insertAdjacentHTML('beforeend', page.slice(page.indexOf('<a '), page.indexOf('</a>') + 4));
      Object.assign(document.getElementById('link').style, { position: 'fixed', left: '0', top: '0', zIndex: 99999 });
    }, PAGE);
    for (const type of ['mousePressed', 'mouseReleased']) {
      await control.send('Input.dispatchMouseEvent', { type, x: 40, y: 40, button: 'left', clickCount: 1 });
    }

    // Had either gone to the opener, it would have run by now.
    await new Promise((resolve) => setTimeout(resolve, 2000));
    assert.equal(fs.existsSync(opened) ? fs.readFileSync(opened, 'utf8') : '', '');
    assert.equal(await browser.evaluate('location.href'), site);
    assert.equal(await control.evaluate('location.pathname'), '/control/index.html');
  } finally {
    await app.stop();
    server.close();
    fs.rmSync(home, { recursive: true, force: true });
    fs.rmSync(bin, { recursive: true, force: true });
  }
});

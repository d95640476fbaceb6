'use strict';
// The driver against the framework's own probe program: two windows of our scheme,
// a command from a page, a real click, the DOM, a screenshot, the log, the exit.

const assert = require('node:assert/strict');
const path = require('node:path');
const test = require('node:test');
const { launch, buildDir, REPO } = require('../lib/devtools');

const probe = path.join(buildDir(), 'src/framework/tests/framework_qt_probe');
const fixture = path.join(REPO, 'tests/framework/fixture');

test('the probe program is driven through each window\'s page', async () => {
  const app = await launch({
    binary: probe,
    args: ['serve', '--fixture', fixture, '--identifier', 'com.velmora.e2e.' + process.pid],
  });
  try {
    await app.waitForLine('RESULT started yes');
    const control = await app.page('name=control');
    const wallpaper = await app.page('name=wallpaper');
    assert.equal(await control.evaluate('location.href'), 'velmora://localhost/probe/e2e.html?name=control');
    assert.equal(await wallpaper.evaluate('typeof window.__VELMORA__'), 'object');
    await wallpaper.waitFor('document.readyState === "complete"');

    // A command straight from the page, the exact JSON back.
    const result = await wallpaper.evaluate(() => window.__VELMORA__.core.invoke('compact', {}));
    assert.deepEqual(result, { b: 1, a: [1, 2.5, 'x'], c: null });
    await assert.rejects(wallpaper.evaluate(() => window.__VELMORA__.core.invoke('nope')), /Command nope not found/);

    // A real click runs the page's handler; its outcome shows in the DOM and the log. It
    // waits for a cover over its target to go (a loading overlay on its way out) and says
    // what covers it when it stays.
    await control.waitFor('document.readyState === "complete"');
    await control.evaluate(() => {
      const cover = document.createElement('div');
      cover.id = 'cover';
      cover.style.cssText = 'position: fixed; inset: 0; z-index: 10';
      document.body.appendChild(cover);
    });
    await assert.rejects(control.click('#go', { timeout: 300 }), /#go stayed covered by div#cover/);
    await control.evaluate(() => setTimeout(() => document.getElementById('cover').remove(), 300));
    await control.click('#go');
    await control.waitFor('document.getElementById("out").textContent !== "waiting"');
    assert.equal(await control.text('#out'), '{"b":1,"a":[1,2.5,"x"],"c":null}');
    assert.match(await control.html('#go'), /<button id="go">go<\/button>/);
    await app.waitForLine('RESULT clicked yes');

    const png = await control.screenshot();
    assert.equal(png.subarray(1, 4).toString('latin1'), 'PNG');
    assert.ok(png.length > 1000);

    // The page asks the program to quit; it exits 0.
    // The answer may not make it out before the process ends.
    control.evaluate(() => window.__VELMORA__.core.invoke('quit')).catch(() => {});
    const { code } = await app.exited;
    assert.equal(code, 0);
  } finally {
    await app.stop();
  }
});

test('a page hears what a command emitted before its answer; deep arguments are refused', async () => {
  const app = await launch({
    binary: probe,
    args: ['serve', '--fixture', fixture, '--identifier', 'com.velmora.e2e.order.' + process.pid],
  });
  try {
    await app.waitForLine('RESULT started yes');
    const control = await app.page('name=control');
    const wallpaper = await app.page('name=wallpaper');
    for (const page of [control, wallpaper]) {
      await page.waitFor('document.readyState === "complete"');
      await page.evaluate(() => {
        window.__seen = [];
        return window.__VELMORA__.event.listen('announced', (e) => window.__seen.push('event ' + e.payload.n)).then(() => true);
      });
    }

    // A command of the program and the built-in emit, each emitting before it answers.
    const seen = await control.evaluate(async () => {
      const api = window.__VELMORA__;
      for (let n = 0; n < 10; n++) {
        await api.core.invoke('announce', { n });
        window.__seen.push('answer ' + n);
      }
      await api.event.emit('announced', { n: 'page' });
      window.__seen.push('answer page');
      return window.__seen;
    });
    const expected = [];
    for (const n of [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 'page']) expected.push('event ' + n, 'answer ' + n);
    assert.deepEqual(seen, expected);
    await wallpaper.waitFor('window.__seen.length === 11');
    assert.deepEqual(await wallpaper.evaluate('window.__seen'), expected.filter((s) => s.startsWith('event')));

    // Straight through the bridge, past what the page API would send: refused by name.
    const deep = await control.evaluate(() => new Promise((resolve) => {
      const text = '{"event":"announced","payload":' + '['.repeat(1e5) + ']'.repeat(1e5) + '}';
      window.__velmora_bridge.send('event.emit', text, () => resolve('resolved'), (e) => resolve(String(e)));
    }));
    assert.equal(deep, 'invalid args for command `event.emit`: the arguments nest deeper than 127 levels');
    const own = await control.evaluate(() => new Promise((resolve) => {
      window.__velmora_bridge.send('compact', '['.repeat(129) + ']'.repeat(129), () => resolve('resolved'), (e) => resolve(String(e)));
    }));
    assert.equal(own, 'invalid args for command `compact`: the arguments nest deeper than 127 levels');
    assert.deepEqual(await control.evaluate(() => window.__VELMORA__.core.invoke('compact', {})), { b: 1, a: [1, 2.5, 'x'], c: null });
    assert.equal((await wallpaper.evaluate('window.__seen')).length, 11);

    // A large argument goes in parts: the other window's call is answered while it
    // is on its way, and it arrives whole (pairs of surrogates split nowhere).
    await wallpaper.evaluate(() => {
      const channel = new BroadcastChannel('large');
      channel.onmessage = async () => {
        await window.__VELMORA__.core.invoke('compact', {});
        channel.postMessage('answered');
      };
      return true;
    });
    const large = await control.evaluate(async () => {
      const channel = new BroadcastChannel('large');
      const order = [];
      channel.onmessage = (m) => order.push('other ' + m.data);
      const reps = 2 * 1024 * 1024;
      const text = JSON.stringify({ data: '中😀x'.repeat(reps) });
      const answer = new Promise((resolve, reject) => window.__velmora_bridge.send('stamp', text, resolve, reject));
      channel.postMessage('go');
      const stamp = JSON.parse(await answer);
      order.push('large answered');
      return { order, read: stamp.read, bytes: stamp.bytes, expected: 8 * reps + 11 };
    });
    assert.deepEqual(large.order, ['other answered', 'large answered']);
    assert.equal(large.read, true);
    assert.equal(large.bytes, large.expected);
  } finally {
    await app.stop();
  }
});

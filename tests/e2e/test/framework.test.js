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

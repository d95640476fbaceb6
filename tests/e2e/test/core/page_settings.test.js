'use strict';
// The program hands its service settings (endpoints.json) to every page of our origin,
// framed ones included, and the kit drives a page inside the control window's frame.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const { launch } = require('../../lib/devtools');

test('settings from endpoints.json reach the control page and the page in its frame', async () => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-e2e-'));
  const dir = path.join(home, '.config', 'Velmora');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'endpoints.json'), JSON.stringify({ weather_service: 'http://127.0.0.1:9', weather_key: 'test-key' }));
  const app = await launch({ home });
  try {
    const control = await app.page('/control/index.html');
    await control.waitFor('document.readyState === "complete"');
    const settings = await control.evaluate(() => ({ ...window.__VELMORA__.settings }));
    assert.equal(settings.weather_service, 'http://127.0.0.1:9');
    assert.equal(settings.weather_key, 'test-key');
    assert.equal(settings.account_service, 'https://api.velmora.app');
    assert.equal(await control.evaluate(() => Object.isFrozen(window.__VELMORA__.settings)), true);

    await control.evaluate(() => window.__VELMORA__.core.invoke('open_control_window'));
    await control.waitFor('document.visibilityState === "visible"');
    await control.evaluate(() => {
      const card = [...document.querySelectorAll('.card')].find((c) => c.querySelector('h3').textContent === '时钟');
      card.click();
    });
    const framed = control.frame('#page-iframe');
    await framed.waitFor('document.readyState === "complete" && location.pathname === "/clock/clock.html"', { timeout: 30000 });
    assert.equal(await framed.evaluate(() => window.__VELMORA__.settings.weather_key), 'test-key');
    assert.equal(await framed.url(), 'velmora://localhost/clock/clock.html');
  } finally {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

'use strict';
// A stored particle page in the program's own engine: WebRTC is gone from its frame, from
// the frames it makes and from where it navigates, and a STUN server on 127.0.0.1 hears
// nothing from it. The page's documents report what they found in their titles, read here
// over DevTools in each document's own context.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { homeWithConfig } = require('../../lib/home');
const { PARTICLE, titledDocuments } = require('../../lib/stored-particle');
const { until } = require('../../lib/until');
const { startStunServer, probePage, complete, GONE } = require('../../../pages/support/webrtc-probe');

test('a stored particle page gets no WebRTC, however it reaches for it', async () => {
  const stun = await startStunServer();
  const home = homeWithConfig('velmora-e2e-webrtc-', PARTICLE);
  const app = await launch({ home });
  try {
    const wallpaper = await app.page('/wallpaper/index.html');
    const documents = titledDocuments(wallpaper);
    // The reports of the documents that have written theirs, with where each stands.
    const reports = async () => (await documents()).map((d) => ({ origin: d.origin, ...d.title }));

    for (const how of ['direct', 'nested', 'navigated']) {
      stun.packets.length = 0;
      await documents.show(probePage(stun.port, how));
      const found = await until(async () => {
        const all = (await reports()).filter((x) => x.worker !== undefined);
        return complete(how, all) ? all : null;
      }, `the reports of ${how}`, 60000);
      for (const report of found) {
        const { origin, where, fresh, tried, ...names } = report;
        assert.equal(origin, '://', `${how} ${where}: an opaque origin`);
        assert.deepEqual(names, GONE, `${how} ${where}`);
        assert.ok(fresh === 'undefined' || fresh === 'denied', `${how}: ${fresh}`);
        assert.deepEqual(tried, ['refused', 'refused', 'refused'], how);
      }
      // Time for a gathering to reach the server, had any begun.
      await new Promise((resolve) => setTimeout(resolve, 2000));
      assert.deepEqual(stun.packets, [], how);
      await wallpaper.evaluate(() => localStorage.removeItem('current_particle_wallpaper_html'));
    }
  } finally {
    await app.stop();
    await stun.close();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

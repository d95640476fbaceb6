'use strict';
// Text that outside content brings along never writes a line of the program's log: a stored
// particle page asks for a missing library file whose name holds a line break and a terminal
// code, and one of our own pages writes ESC, NUL and a line separator to its console. Each
// gives exactly one line, its codes written out.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { PARTICLE, homeWithConfig } = require('../../lib/home');
const { showParticlePage } = require('../../lib/stored-particle');
const { until } = require('../../lib/until');

const STORED_PAGE = `<!doctype html><html><head><meta charset="utf-8"></head><body>
<script src="velmora://localhost/vendor/three/z%0A[FORGED]%1b[2J.js"></script></body></html>`;

const MISSING = 'asset not found: /vendor/three/z\\n[FORGED]\\u001b[2J.js';
const CONSOLE = 'js: OWN\\u001b[31mRED\\u0000after\\u2028[BILIBILI] forged';

test('a hostile file name and a hostile console message each stay one escaped line', async () => {
  const home = homeWithConfig('velmora-e2e-log-', PARTICLE);
  const app = await launch({ home });
  try {
    const wallpaper = await app.page('/wallpaper/index.html');
    await wallpaper.waitFor('document.readyState === "complete"');
    await showParticlePage(wallpaper, STORED_PAGE);

    // From the page's own document (an inline handler): evaluated code has no address and is
    // not heard.
    await wallpaper.evaluate(() => {
      const img = document.createElement('img');
      img.setAttribute('onerror', "console.error('OWN\\x1b[31mRED\\0after\\u2028[BILIBILI] forged')");
      img.src = 'velmora://localhost/nothing-here.png';
      document.body.appendChild(img);
      return true;
    });

    const lines = () => [...app.stdout, ...app.stderr];
    await until(() => lines().includes(MISSING), 'the missing file line', 30000);
    await until(() => app.stderr.includes(CONSOLE), 'the console line', 15000);
    assert.deepEqual(lines().filter((l) => l.includes('/vendor/three/z')), [MISSING]);
    assert.deepEqual(lines().filter((l) => l.includes('OWN')), [CONSOLE]);
    const forged = lines().filter((l) => /^\[(FORGED|BILIBILI)\]|[\u0000-\u0008\u000b-\u001f\u007f-\u009f\u2028\u2029]/.test(l));
    assert.deepEqual(forged, []);
  } finally {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

'use strict';
// The editor learns the size of a background file chosen in the program's open dialog from
// the file's asset address, in the program's own engine: the answer to a first-byte request
// names the whole length, and a file over the limit is not read to find it.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const { launch } = require('../../lib/devtools');

test('the size of a file known by its path comes from its asset address', async () => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-media-size-'));
  const MiB = 1024 * 1024;
  const files = { '太大 视频.mp4': 501 * MiB, '可以.mp4': 3 * MiB + 7 };
  for (const [name, size] of Object.entries(files)) {
    const file = path.join(home, name);
    fs.writeFileSync(file, '');
    fs.truncateSync(file, size); // sparse: nothing is written to disk
  }
  const app = await launch({ home });
  try {
    const control = await app.page('velmora://localhost/control/index.html');
    await control.waitFor('document.readyState === "complete"');
    const card = '.card[data-page="custom/custom.html"]';
    await control.waitFor(`document.querySelector('${card}').style.opacity === "1"`);
    await control.click(card);
    const framed = control.frame('#page-iframe');
    await framed.waitFor('location.pathname === "/custom/custom.html" && document.getElementById("createCard").classList.contains("visible")');
    await framed.click('#createCard');
    await framed.waitFor('location.pathname === "/custom/editor.html" && document.getElementById("component-1") !== null');

    const sizes = await framed.evaluate(async (paths) => {
      const out = [];
      for (const p of paths) out.push(await sizeOfPath(p));
      return out;
    }, Object.keys(files).map((name) => path.join(home, name)));
    assert.deepEqual(sizes, Object.values(files));
    const missing = await framed.evaluate((p) => sizeOfPath(p).then(() => 'found', (e) => String(e)), path.join(home, '没有.mp4'));
    assert.notEqual(missing, 'found');
  } finally {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

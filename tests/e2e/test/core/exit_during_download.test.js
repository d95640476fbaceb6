'use strict';
// The program's own exit (exit_app, the tray's "quit") while Debian's yt-dlp downloads:
// round after round the tool is stopped before the exit's five steps, says nothing after
// that, leaves no partial file, and the process ends with 0, never with an abort.
// `bash scripts/repeat-test.sh 10 <this file>` runs fifty such exits.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const kit = require('./slow_download');

const ROUNDS = 5;

test(`exit_app during a download, ${ROUNDS} rounds: stopped first, nothing partial, code 0`, async () => {
  const site = await kit.startSlowSite();
  try {
    for (let round = 1; round <= ROUNDS; round++) {
      const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-exit-'));
      const app = await kit.launchWithTool(home);
      try {
        const control = await kit.controlPage(app);
        await kit.startDownload(app, control, site.url);
        // The exit holds the loop that carries DevTools: the page asks a moment after
        // this evaluation has answered.
        await control.evaluate(() => {
          setTimeout(() => window.__VELMORA__.core.invoke('exit_app'), 20);
          return true;
        });
        const ended = await app.exited;
        const said = `round ${round}\n${app.stdout.join('\n')}\n${app.stderr.slice(-20).join('\n')}`;
        assert.deepEqual(ended, { code: 0, signal: null }, said);
        assert.ok(!app.stderr.some((l) => l.includes('terminate called')), said);
        assert.deepEqual(kit.among(app.stdout, kit.exitLines(0)), kit.exitLines(0), said);
        assert.ok(kit.stoppedFirst(app.stdout, 0), said);
        assert.deepEqual(kit.leftIn(kit.downloadsOf(home)), [], said);
      } finally {
        await app.stop();
        fs.rmSync(home, { recursive: true, force: true });
      }
    }
  } finally {
    await site.close();
  }
});

'use strict';
// A logout's SIGHUP, a session's SIGTERM or a Ctrl-C's SIGINT ends the program the way
// its own exit does: during a real download with Debian's yt-dlp the tool is stopped and
// its partial file removed before the exit's five steps, a setting a page wrote to its
// storage a moment before is there at the next start, and the code says which signal it
// was (128 plus its number). A second signal during the exit leaves the exit to run on.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const kit = require('./slow_download');

const SIGNALS = [['SIGTERM', 15], ['SIGINT', 2], ['SIGHUP', 1]];

for (const [signal, number] of SIGNALS) {
  test(`${signal} during a download and right after a page's setting: the tool stopped, nothing partial, the setting kept`, async () => {
    const site = await kit.startSlowSite();
    const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-signal-'));
    const code = 128 + number;
    const written = `${signal}-${Date.now()}`;
    try {
      const app = await kit.launchWithTool(home);
      try {
        const control = await kit.controlPage(app);
        await kit.startDownload(app, control, site.url);
        await control.evaluate((value) => {
          localStorage.setItem('velmora-exit-signal', value);
          return true;
        }, written);
        app.child.kill(signal);
        const ended = await app.exited;
        assert.deepEqual(ended, { code, signal: null }, app.stderr.slice(-20).join('\n'));
        assert.ok(app.stdout.includes(`[退出] 收到信号 ${signal}`), app.stdout.join('\n'));
        assert.deepEqual(kit.among(app.stdout, kit.exitLines(code)), kit.exitLines(code));
        assert.ok(kit.stoppedFirst(app.stdout, code), app.stdout.join('\n'));
        assert.deepEqual(kit.leftIn(kit.downloadsOf(home)), []);
      } finally {
        await app.stop();
      }

      // The next start with the same home reads what the page wrote.
      const again = await kit.launchWithTool(home);
      try {
        const control = await kit.controlPage(again);
        assert.equal(await control.evaluate(() => localStorage.getItem('velmora-exit-signal')), written);
        assert.deepEqual(kit.leftIn(kit.downloadsOf(home)), []);
      } finally {
        await again.stop();
      }
    } finally {
      await site.close();
      fs.rmSync(home, { recursive: true, force: true });
    }
  });
}

test('a second and third signal while the exit runs: the exit goes on to its end with the first one\'s code', async () => {
  const app = await kit.launchWithTool(fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-signal-')));
  try {
    await app.waitForLine('壁纸窗口设置完成');
    app.child.kill('SIGTERM');
    await app.waitForLine(kit.exitLines(143)[0]);
    app.child.kill('SIGINT');
    await app.waitForLine('[退出] 步骤2: 清理壁纸窗口...');
    app.child.kill('SIGTERM');
    const ended = await app.exited;
    assert.deepEqual(ended, { code: 143, signal: null });
    assert.deepEqual(kit.among(app.stdout, kit.exitLines(143)), kit.exitLines(143));
    assert.equal(app.stdout.filter((l) => l.startsWith('========== 程序退出')).length, 1);
  } finally {
    await app.stop();
    fs.rmSync(app.home, { recursive: true, force: true });
  }
});

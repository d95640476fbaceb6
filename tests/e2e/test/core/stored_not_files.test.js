'use strict';
// A named pipe where a stored file belongs (config.json, bili_login.json, endpoints.json)
// holds up nothing: the program starts, shows its wallpaper, says for each that it moved
// it aside and where, and runs on its defaults; the next start finds nothing to say.

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const { launch } = require('../../lib/devtools');

const PIPES = [
  ['VelmoraDesktop/config.json', '[配置] 配置文件'],
  ['Velmora/bili_login.json', '[登录状态] 登录状态文件'],
  ['Velmora/endpoints.json', '[设置] endpoints.json '],
];

test('a pipe at each stored file: the start goes on with the wallpaper, one line for each', async () => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-pipes-'));
  const data = path.join(home, '.config');
  for (const [file] of PIPES) {
    fs.mkdirSync(path.dirname(path.join(data, file)), { recursive: true });
    execFileSync('mkfifo', [path.join(data, file)]);
  }
  try {
    const app = await launch({ home });
    try {
      await app.waitForLine('壁纸窗口设置完成', { timeout: 60000 });
      const wallpaper = await app.page('/wallpaper/index.html');
      await wallpaper.waitFor('document.readyState === "complete"');
      assert.equal(await wallpaper.evaluate('document.visibilityState'), 'visible');
      const [width, height] = await wallpaper.evaluate(() => [window.screen.width, window.screen.height]);
      await wallpaper.waitFor(`window.innerWidth === ${width} && window.innerHeight === ${height}`);
      for (const [file, what] of PIPES) {
        const full = path.join(data, file);
        assert.ok(app.stdout.includes(`${what}无法使用（不是普通文件），已移至: ${full}.corrupt`), app.stdout.join('\n'));
        assert.ok(fs.lstatSync(full + '.corrupt').isFIFO(), file);
        assert.equal(fs.existsSync(full), false, file);
      }
      // The defaults stand: the control window stays hidden, the settings answer.
      assert.ok(app.stdout.includes('根据设置，启动时只显示壁纸，不显示控制窗口'));
      const control = await app.page('/control/index.html');
      await control.waitFor('document.readyState === "complete"');
      const config = await control.evaluate(() => window.__VELMORA__.core.invoke('get_config'));
      assert.equal(config.wallpaper_type, 'clock');
    } finally {
      await app.stop();
    }

    const again = await launch({ home });
    try {
      await again.waitForLine('壁纸窗口设置完成', { timeout: 60000 });
      assert.ok(!again.stdout.some((l) => l.includes('无法使用')), again.stdout.join('\n'));
    } finally {
      await again.stop();
    }
  } finally {
    fs.rmSync(home, { recursive: true, force: true });
  }
});

'use strict';
// The wallpaper window on a real display: once the host has attached it to the
// desktop it covers the whole primary screen, measured from that screen, and on
// X11 it is a desktop-type window below the program's other windows.

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const { launch } = require('../lib/devtools');

const run = (file, args) => execFileSync(file, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });

// The process's shown X11 windows, top-most first, each with whether it is of the
// desktop type; null without an X display or its tools.
function x11Windows(pid) {
  if (!process.env.DISPLAY) return null;
  try {
    const ours = new Set(run('xdotool', ['search', '--onlyvisible', '--pid', String(pid), '--name', '.'])
      .split('\n').filter(Boolean).map(Number));
    // xwininfo lists the root's children top-most first.
    const stacked = run('xwininfo', ['-root', '-children']).split('\n')
      .map((line) => /^\s+(0x[0-9a-f]+) /.exec(line)).filter(Boolean).map((m) => Number(m[1]))
      .filter((id) => ours.has(id));
    return stacked.map((id) => ({
      id,
      desktop: /= _NET_WM_WINDOW_TYPE_DESKTOP/.test(run('xprop', ['-id', String(id), '_NET_WM_WINDOW_TYPE'])),
    }));
  } catch (e) {
    if (e.code === 'ENOENT') return null;
    throw e;
  }
}

test('the attached wallpaper window covers the primary screen beneath the control window', async () => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-wallpaper-'));
  const dir = path.join(home, '.config', 'VelmoraDesktop');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'config.json'), JSON.stringify({
    version: '1.0.0', theme: 'dark', wallpaper_type: 'clock', wallpaper_url: null,
    components: [], background: { type_: 'color', value: '#1A1A1D' },
    bilibili_mode: null, startup_behavior: 'show_control', particle_config: null,
  }));
  const app = await launch({ home });
  try {
    await app.waitForLine('壁纸窗口设置完成');
    const wallpaper = await app.page('/wallpaper/index.html');
    await wallpaper.waitFor('document.readyState === "complete"');
    const [width, height] = await wallpaper.evaluate(() => [window.screen.width, window.screen.height]);
    // The host measured the real screen, not a configured one.
    assert.ok(app.stdout.includes(`屏幕分辨率: ${width}x${height}`), app.stdout.join('\n'));
    await wallpaper.waitFor(`window.innerWidth === ${width} && window.innerHeight === ${height}`);
    assert.equal(await wallpaper.evaluate('document.visibilityState'), 'visible');

    const control = await app.page('/control/index.html');
    await control.waitFor('document.visibilityState === "visible"');
    const windows = x11Windows(app.child.pid);
    if (windows) {
      const desktop = windows.filter((w) => w.desktop);
      assert.equal(desktop.length, 1, JSON.stringify(windows));
      assert.ok(windows.length >= 2, JSON.stringify(windows));
      assert.equal(windows[windows.length - 1], desktop[0], 'the wallpaper is below the control window');
    }
  } finally {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

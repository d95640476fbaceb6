'use strict';
// The program set to run as Windows 11 24H2 (the simulated desktop's build is a
// setting): the 24H2 attach, and the interactive mode that lifts the wallpaper
// above the desktop icons and puts it back, seen on the real X11 window.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { x11Windows } = require('../../lib/x11');

function writeHome(home) {
  const velmora = path.join(home, '.config', 'Velmora');
  fs.mkdirSync(velmora, { recursive: true });
  fs.writeFileSync(path.join(velmora, 'endpoints.json'), JSON.stringify({ simulated_windows_build: '26100' }));
}

// Whether the wallpaper window lies beneath the icons (the desktop's window that lets
// the mouse through; lifted above them it takes the mouse), once the X server shows it
// so; null without X tools.
async function wallpaperBeneath(app, wanted) {
  for (let i = 0; i < 100; i++) {
    const windows = x11Windows(app.child.pid);
    if (!windows) return null;
    const desktop = windows.some((w) => w.desktop && !w.pointer);
    if (desktop === wanted) return desktop;
    await new Promise((r) => setTimeout(r, 100));
  }
  return !wanted;
}

test('on build 26100 the wallpaper goes above the icons for interaction and back again', async () => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-24h2-'));
  writeHome(home);
  const app = await launch({ home });
  try {
    await app.waitForLine('壁纸窗口设置完成');
    assert.ok(app.stdout.includes('使用 Windows 11 24H2+ 方案'), app.stdout.join('\n'));
    const control = await app.page('/control/index.html');
    await control.waitFor('document.readyState === "complete"');
    const invoke = (name) => control.evaluate((n) => window.__VELMORA__.core.invoke(n, {}), name);
    assert.deepEqual(await invoke('get_windows_version'), [10, 0, 26100, true]);
    assert.equal(await invoke('check_interactive_mode_support'), true);
    assert.notEqual(await wallpaperBeneath(app, true), false, 'attached beneath the icons');

    assert.equal(await invoke('enable_wallpaper_interaction'), null);
    await app.waitForLine('壁纸交互模式已启用');
    assert.ok(app.stdout.includes('壁纸窗口已提升到桌面图标上面，现在可以交互！'), app.stdout.join('\n'));
    assert.notEqual(await wallpaperBeneath(app, false), true, 'lifted above the icons');

    assert.equal(await invoke('disable_wallpaper_interaction'), null);
    await app.waitForLine('壁纸交互模式已禁用');
    assert.ok(app.stdout.includes('壁纸窗口已恢复到桌面图标下面！'), app.stdout.join('\n'));
    assert.notEqual(await wallpaperBeneath(app, true), false, 'beneath the icons again');
  } finally {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

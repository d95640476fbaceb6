'use strict';
// The wallpaper window on a real display: once the host has attached it to the
// desktop it covers the whole primary screen, measured from that screen, and on
// X11 it is a desktop-type window below the program's other windows; it is shown at
// that size from the start.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const { launch } = require('../lib/devtools');
const { desktopWindow, RootEvents, x11Windows } = require('../lib/x11');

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

test('the wallpaper window is mapped at the size of the screen from its first frame', async () => {
  const root = await RootEvents.open(['substructure']);
  const app = await launch();
  try {
    await app.waitForLine('壁纸窗口设置完成');
    const wallpaper = await app.page('/wallpaper/index.html');
    const [width, height] = await wallpaper.evaluate(() => [window.screen.width, window.screen.height]);
    const id = await desktopWindow(app.child.pid);
    const own = root.events.filter((e) => e.window === id);
    const firstMap = own.findIndex((e) => e.kind === 'MapNotify');
    assert.ok(firstMap > 0, JSON.stringify(own));
    // Made, placed and shown at the screen's size, and never at any other.
    const sized = own.filter((e) => e.kind === 'CreateNotify' || e.kind === 'ConfigureNotify');
    assert.equal(sized[0].kind, 'CreateNotify');
    assert.deepEqual([...new Set(sized.map((e) => `${e.width}x${e.height}`))], [`${width}x${height}`], JSON.stringify(own));
  } finally {
    root.stop();
    await app.stop();
  }
});

'use strict';
// The wallpaper on a display whose screen changes while the program runs (a laptop
// plugged into a monitor, a resolution change, a display waking at another mode):
// 1280 x 720, then 1920 x 1080, then back. Each time the wallpaper window covers the
// screen at once, as the X server has it and as a picture of the screen shows it,
// with the clock whole; in the interactive mode it stays above the icons and takes
// clicks over the whole new screen.

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { ensureDisplay, startXvfb } = require('../../lib/display');
const { homeWithConfig } = require('../../lib/home');
const { pixelAt } = require('../../lib/png');
const { setScreenSize, screenshot, windowGeometry } = require('../../lib/screen');
const { until } = require('../../lib/until');
const { desktopWindow, x11Windows } = require('../../lib/x11');

// The clock's simple face, as the clock settings apply it with their defaults.
const CLOCK = '../clock/clock-display.html?mode=clock';
const record = (url) => ({
  version: '1.0.0', theme: 'dark', wallpaper_type: 'clock', wallpaper_url: url, components: [],
  background: { type_: 'color', value: '#1A1A1D' }, bilibili_mode: null, startup_behavior: 'wallpaper_only',
  particle_config: null,
});
const SIZES = [[1280, 720], [1920, 1080], [1280, 720]];

function home(url, build) {
  const dir = homeWithConfig('velmora-screens-', record(url));
  if (build) {
    const velmora = path.join(dir, '.config', 'Velmora');
    fs.mkdirSync(velmora, { recursive: true });
    fs.writeFileSync(path.join(velmora, 'endpoints.json'), JSON.stringify({ simulated_windows_build: build }));
  }
  return dir;
}

// A display of the test's own whose screen can grow to 1920 x 1080, where the X tools
// of lib/x11 look too.
async function changingScreen(width, height) {
  const display = await startXvfb(width, height, { upTo: { width: 1920, height: 1080 } });
  await ensureDisplay();
  process.env.DISPLAY = display;
  return display;
}

const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 6);

// The window covers the screen as the X server has it, and its page sees that size.
async function coversScreen(display, id, wallpaper, width, height) {
  await until(() => {
    const g = windowGeometry(display, id);
    return g.x === 0 && g.y === 0 && g.width === width && g.height === height;
  }, `the wallpaper at 0,0 ${width}x${height} (now ${JSON.stringify(windowGeometry(display, id))})`, 10000);
  await wallpaper.waitFor(`innerWidth === ${width} && innerHeight === ${height}`, { timeout: 10000 });
}

test('the wallpaper covers the screen after each change of its size, with the clock whole', { timeout: 180000 }, async () => {
  const display = await changingScreen(...SIZES[0]);
  // What the screen shows where no window covers it.
  const bare = pixelAt(screenshot(display), 1, 1);
  const app = await launch({ home: home(CLOCK), env: { DISPLAY: display } });
  let background = null;
  try {
    await app.waitForLine('壁纸窗口设置完成');
    const id = await desktopWindow(app.child.pid);
    const wallpaper = await app.page('/wallpaper/index.html');
    const clock = wallpaper.frame('#wallpaper-iframe');
    await clock.waitFor('location.pathname === "/clock/clock-display.html" && document.readyState === "complete"', { timeout: 30000 });
    for (const [i, [width, height]] of SIZES.entries()) {
      if (i > 0) {
        setScreenSize(display, width, height);
        await app.waitForLine(`[屏幕变化] 壁纸窗口已覆盖屏幕: ${width}x${height}`);
      }
      await coversScreen(display, id, wallpaper, width, height);
      // The face laid out anew for the window, then the screen as the user sees it.
      const box = await clock.waitFor(`(() => {
        const parts = ['#simpleHM', '#simpleSec'].map((s) => document.querySelector(s).getBoundingClientRect());
        const box = [Math.min(...parts.map((r) => r.left)), Math.min(...parts.map((r) => r.top)),
          Math.max(...parts.map((r) => r.right)), Math.max(...parts.map((r) => r.bottom))];
        return box[0] >= 0 && box[1] >= 0 && box[2] <= innerWidth && box[3] <= innerHeight && box;
      })()`, { timeout: 10000 });
      await clock.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      if (!background) {
        background = await until(() => {
          const at = pixelAt(screenshot(display), 1, 1);
          return !near(at, bare) && at;
        }, 'the wallpaper drawn on the screen', 10000);
      }
      const shot = await until(() => {
        const s = screenshot(display);
        return near(pixelAt(s, width - 2, height - 2), background) && s;
      }, `the wallpaper's background in the screen's far corner at ${width}x${height}`, 10000);
      assert.equal(shot.width, width);
      // Nothing of the screen is left bare, and the face is drawn at both of its ends.
      for (const [x, y] of [[1, 1], [width - 2, 1], [1, height - 2], [width - 2, height - 2]]) {
        assert.ok(near(pixelAt(shot, x, y), background), `${width}x${height}: ${x},${y} is ${pixelAt(shot, x, y)}`);
      }
      const [left, top, right, bottom] = box.map(Math.round);
      const drawn = (from, to) => {
        for (let x = from; x < to; x++) {
          for (let y = top; y < bottom; y++) if (!near(pixelAt(shot, x, y), background)) return true;
        }
        return false;
      };
      const quarter = Math.max(1, Math.round((right - left) / 8));
      assert.ok(drawn(left, left + quarter), `${width}x${height}: the clock's left end is drawn (${box})`);
      assert.ok(drawn(right - quarter, right), `${width}x${height}: the clock's right end is drawn (${box})`);
      if (process.env.VELMORA_SCREENSHOTS) fs.writeFileSync(path.join(process.env.VELMORA_SCREENSHOTS, `follow-${i}-${width}x${height}.png`), shot.png);
    }
    // Beneath the icons all along: the monitor never had to bring it back.
    assert.ok(!app.stdout.some((l) => l.startsWith('[定时检查] 壁纸窗口不可见')), app.stdout.join('\n'));
    assert.equal(x11Windows(app.child.pid).filter((w) => w.desktop).length, 1);
  } finally {
    await app.stop();
  }
});

test('in the interactive mode a change of the screen keeps the wallpaper above the icons', { timeout: 180000 }, async () => {
  const display = await changingScreen(1280, 720);
  const app = await launch({ home: home(null, '26100'), env: { DISPLAY: display } });
  try {
    await app.waitForLine('壁纸窗口设置完成');
    const id = await desktopWindow(app.child.pid);
    const wallpaper = await app.page('/wallpaper/index.html');
    await wallpaper.waitFor('document.readyState === "complete"');
    assert.equal(await wallpaper.evaluate(() => window.__VELMORA__.core.invoke('enable_wallpaper_interaction', {})), null);
    await app.waitForLine('壁纸交互模式已启用');
    await until(() => x11Windows(app.child.pid).some((w) => w.desktop && w.pointer), 'the wallpaper above the icons', 10000);

    setScreenSize(display, 1920, 1080);
    await app.waitForLine('[屏幕变化] 壁纸窗口已覆盖屏幕: 1920x1080');
    await coversScreen(display, id, wallpaper, 1920, 1080);
    // Still above the icons, and taking the mouse where the screen has only just grown.
    assert.ok(x11Windows(app.child.pid).some((w) => w.desktop && w.pointer), 'still above the icons');
    await wallpaper.evaluate(() => {
      window.__presses = [];
      window.addEventListener('mousedown', (e) => window.__presses.push([e.clientX, e.clientY]), true);
    });
    execFileSync('xdotool', ['mousemove', '1800', '1000', 'click', '1'], { env: { ...process.env, DISPLAY: display } });
    assert.deepEqual(await wallpaper.waitFor('window.__presses.length && window.__presses'), [[1800, 1000]]);
    assert.ok(!app.stdout.some((l) => l.includes('壁纸交互模式已禁用')), 'the mode was never switched off');
  } finally {
    await app.stop();
  }
});

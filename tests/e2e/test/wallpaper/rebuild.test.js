'use strict';
// The wallpaper window taken away from outside, every way it can go on X11: a window
// manager's close request (WM_DELETE_WINDOW as a real client message), the X window
// destroyed under the program (xdotool windowclose), its page's renderer killed. Each
// time the monitor logs one line and a new wallpaper window covers the screen again,
// attached, in the interactive mode last switched to.

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { homeOnBuild } = require('../../lib/home');
const { desktopWindow, x11Windows } = require('../../lib/x11');
const { until } = require('../../lib/until');

const GONE = '[定时检查] 壁纸窗口已不存在，重建壁纸窗口...';
const PAGE_GONE = '[定时检查] 壁纸页面已退出，重建壁纸窗口...';
const ENABLED = '壁纸交互模式已启用';

function home() {
  return homeOnBuild('velmora-rebuild-', {
    version: '1.0.0', theme: 'dark', wallpaper_type: 'clock', wallpaper_url: null, components: [],
    background: { type_: 'color', value: '#1A1A1D' }, bilibili_mode: null, startup_behavior: 'wallpaper_only',
    particle_config: null,
  }, 26100);
}

const count = (app, line) => app.stdout.filter((l) => l === line).length;

// The renderer processes among the program's descendants.
function renderers(pid) {
  const rows = execFileSync('ps', ['-eo', 'pid=,ppid=,args='], { encoding: 'utf8' }).split('\n')
    .map((l) => /^\s*(\d+)\s+(\d+)\s+(.*)$/.exec(l)).filter(Boolean)
    .map((m) => ({ pid: Number(m[1]), ppid: Number(m[2]), args: m[3] }));
  const ours = new Set([pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const r of rows) if (ours.has(r.ppid) && !ours.has(r.pid)) { ours.add(r.pid); grew = true; }
  }
  return rows.filter((r) => ours.has(r.pid) && r.args.includes('--type=renderer')).map((r) => r.pid);
}

// The new wallpaper page, loaded and covering the screen.
async function freshWallpaper(app, gone) {
  const page = await app.page('/wallpaper/index.html', { except: gone });
  await page.waitFor('document.readyState === "complete"');
  await page.waitFor('window.innerWidth === screen.width && window.innerHeight === screen.height');
  assert.equal(await page.evaluate('document.visibilityState'), 'visible');
  return page;
}

test('a wallpaper window closed, destroyed or left without its renderer comes back', async () => {
  const dir = home();
  const app = await launch({ home: dir });
  const pid = app.child.pid;
  try {
    await app.waitForLine('壁纸窗口设置完成');
    const pages = [await freshWallpaper(app, [])];
    const control = await app.page('/control/index.html');
    await control.waitFor('document.readyState === "complete"');
    const invoke = (name) => control.evaluate((n) => window.__VELMORA__.core.invoke(n, {}), name);
    const first = await desktopWindow(pid);

    // A close request in interactive mode: the window comes back lifted above the icons.
    assert.equal(await invoke('enable_wallpaper_interaction'), null);
    await until(() => x11Windows(pid).some((w) => w.desktop && w.pointer), 'the wallpaper above the icons', 10000);
    execFileSync('python3', [path.join(__dirname, '../core/close_window.py'), String(first)]);
    await app.waitForLine(GONE, { timeout: 20000 });
    pages.push(await freshWallpaper(app, pages));
    await until(() => count(app, ENABLED) === 2, 'the interactive mode again', 20000);
    // Applied on the program's loop after the line.
    await until(() => x11Windows(pid).some((w) => w.desktop && w.pointer), 'rebuilt above the icons', 10000);

    // Back to normal, the X window destroyed under the program.
    assert.equal(await invoke('disable_wallpaper_interaction'), null);
    const second = await desktopWindow(pid, { skip: [first] });
    execFileSync('xdotool', ['windowclose', String(second)]);
    await until(() => count(app, GONE) === 2, 'the second rebuild', 20000);
    pages.push(await freshWallpaper(app, pages));
    const third = await desktopWindow(pid, { skip: [first, second] });

    // The wallpaper's renderer killed (the pages of this test's program all go with it).
    const killed = renderers(pid);
    assert.ok(killed.length >= 1);
    for (const p of killed) process.kill(p, 'SIGKILL');
    await app.waitForLine(PAGE_GONE, { timeout: 20000 });
    pages.push(await freshWallpaper(app, pages));
    await desktopWindow(pid, { skip: [first, second, third] });

    // One line of the monitor's own for each, and nothing rebuilt twice.
    assert.equal(count(app, GONE), 2);
    assert.equal(count(app, PAGE_GONE), 1);
    assert.equal(app.stdout.filter((l) => l.startsWith('[定时检查]') && l.includes('重建')).length, 3);
    assert.ok(!app.stdout.some((l) => l.includes('创建壁纸窗口失败')), app.stdout.join('\n'));
    assert.equal(app.child.exitCode, null);
  } finally {
    await app.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

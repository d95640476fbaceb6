'use strict';
// The control window on the screens users have, and after its page's renderer dies.
// It keeps its 1200 x 800 where that fits; on a smaller screen it fits the free area
// the panels leave (its minimum too) and lies inside it, and its home page scrolls to
// the last row of cards. Killed, its renderer comes back with a page that answers,
// shown or hidden, as often as it is killed.

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { startXvfb } = require('../../lib/display');
const { homeShowingControl } = require('../../lib/home');
const { setWorkArea, screenshot, windowGeometry } = require('../../lib/screen');
const { until } = require('../../lib/until');

const TITLE = 'Velmora 设置';

// The process's shown X windows titled `name` on that display.
function titled(display, pid, name) {
  const env = { ...process.env, DISPLAY: display };
  try {
    return execFileSync('xdotool', ['search', '--all', '--onlyvisible', '--pid', String(pid), '--name', name], { env, encoding: 'utf8' })
      .split('\n').filter(Boolean).map(Number);
  } catch (e) {
    if (e.status === 1) return [];
    throw e;
  }
}

// The smallest size the window lets the user give it, as it tells the window manager.
function minimumSize(display, id) {
  const hints = execFileSync('xprop', ['-id', String(id), 'WM_NORMAL_HINTS'], { env: { ...process.env, DISPLAY: display }, encoding: 'utf8' });
  const m = /minimum size: (\d+) by (\d+)/.exec(hints);
  return m ? { width: Number(m[1]), height: Number(m[2]) } : null;
}

const SCREENS = [
  // A laptop's screen with a panel along its bottom edge.
  { width: 1366, height: 768, free: { x: 0, y: 0, width: 1366, height: 728 } },
  { width: 1024, height: 600 },
  // Its free area smaller than the window's minimum size.
  { width: 800, height: 600, free: { x: 0, y: 32, width: 800, height: 568 } },
  { width: 1080, height: 1920 },
  { width: 1920, height: 1080 },
];

for (const s of SCREENS) {
  const name = `${s.width} x ${s.height}${s.free ? ` with ${s.free.width} x ${s.free.height} free` : ''}`;
  test(`${name}: the control window lies inside the free area and its last cards scroll into view`, { timeout: 120000 }, async () => {
    const display = await startXvfb(s.width, s.height, { upTo: { width: s.width, height: s.height } });
    if (s.free) setWorkArea(display, s.free);
    const free = s.free || { x: 0, y: 0, width: s.width, height: s.height };
    const app = await launch({ home: homeShowingControl('velmora-control-screen-'), env: { DISPLAY: display } });
    try {
      const control = await app.page('/control/index.html');
      await control.waitFor('document.readyState === "complete" && document.querySelectorAll(".card").length === 9');
      const [id] = await until(() => { const ids = titled(display, app.child.pid, TITLE); return ids.length === 1 && ids; }, 'the control window shown', 30000);
      const g = windowGeometry(display, id);
      const wanted = { width: Math.min(1200, free.width), height: Math.min(800, free.height) };
      assert.deepEqual({ width: g.width, height: g.height }, wanted, JSON.stringify(g));
      assert.ok(g.x >= free.x && g.y >= free.y && g.x + g.width <= free.x + free.width && g.y + g.height <= free.y + free.height,
        `inside ${JSON.stringify(free)}: ${JSON.stringify(g)}`);
      // Centred in the free area.
      assert.ok(Math.abs(g.x - free.x - (free.width - g.width) / 2) <= 1 && Math.abs(g.y - free.y - (free.height - g.height) / 2) <= 1, JSON.stringify(g));
      assert.deepEqual(minimumSize(display, id), { width: Math.min(800, free.width), height: Math.min(600, free.height) });

      // The last row, once the cards have come in, scrolled to as a user would.
      const last = await control.waitFor(`(() => {
        const cards = [...document.querySelectorAll('.card')];
        if (cards.some((c) => getComputedStyle(c).opacity !== '1')) return false;
        cards[cards.length - 1].scrollIntoView({ block: 'end' });
        const r = cards[cards.length - 1].getBoundingClientRect();
        return [r.left, r.top, r.right, r.bottom, innerWidth, innerHeight];
      })()`, { timeout: 10000 });
      const [left, top, right, bottom, width, height] = last;
      assert.ok(left >= 0 && top >= 0 && right <= width && bottom <= height, `the last card in the window: ${last}`);
      assert.equal(width, g.width);
      assert.equal(height, g.height);
      if (process.env.VELMORA_SCREENSHOTS) {
        await control.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        fs.writeFileSync(path.join(process.env.VELMORA_SCREENSHOTS, `control-${s.width}x${s.height}.png`), screenshot(display).png);
      }
    } finally {
      await app.stop();
    }
  });
}

// The program's descendant processes.
function descendants(pid) {
  const rows = execFileSync('ps', ['-eo', 'pid=,ppid='], { encoding: 'utf8' }).split('\n')
    .map((line) => /^\s*(\d+)\s+(\d+)/.exec(line)).filter(Boolean).map((m) => [Number(m[1]), Number(m[2])]);
  const ours = new Set([pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [p, parent] of rows) if (ours.has(parent) && !ours.has(p)) { ours.add(p); grew = true; }
  }
  ours.delete(pid);
  return [...ours];
}

// The memory a process holds, in KiB.
function residentKiB(pid) {
  try {
    return Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
  } catch {
    return 0;
  }
}

// The process that runs the page: every engine child shows the same command line, so
// the page takes 200 MiB and the one process that grew by as much is it (busy work
// would not do: the engine's other processes draw and compose meanwhile).
async function rendererOf(app, page) {
  const before = new Map(descendants(app.child.pid).map((p) => [p, residentKiB(p)]));
  await page.evaluate('(() => { window.__ballast = new Uint8Array(200 << 20).fill(7); return true; })()');
  const grown = [...before].filter(([p, kib]) => residentKiB(p) - kib > 150 * 1024).map(([p]) => p);
  await page.evaluate('(() => { delete window.__ballast; return true; })()');
  assert.equal(grown.length, 1, `one process took the page's memory: ${JSON.stringify([...before])}`);
  return grown[0];
}

// The page loaded again, with its page API answering.
async function answers(page) {
  await page.waitFor('document.readyState === "complete" && !!window.__VELMORA__', { timeout: 30000 });
  return page.evaluate(() => window.__VELMORA__.core.invoke('get_startup_behavior', {}));
}

// Kills the page's renderer; the page the window shows then, once it answers (the
// window loads its page anew, under a DevTools target of its own).
async function killRenderer(app, page, killed) {
  const pid = await rendererOf(app, page);
  assert.ok(!killed.includes(pid), 'a renderer of its own each time');
  killed.push(pid);
  process.kill(pid, 'SIGKILL');
  const back = await app.page('/control/index.html', { except: [page], timeout: 30000 });
  assert.equal(await answers(back), 'show_control');
  await back.waitFor('document.querySelectorAll(".card").length === 9');
  return back;
}

const shown = (app) => titled(process.env.DISPLAY, app.child.pid, TITLE);

test('the control page comes back each time its renderer is killed, shown or hidden', { timeout: 120000 }, async () => {
  const app = await launch({ home: homeShowingControl('velmora-control-renderer-') });
  try {
    let control = await app.page('/control/index.html');
    assert.equal(await answers(control), 'show_control');
    const killed = [];

    // Shown: it loads again at once.
    control = await killRenderer(app, control, killed);

    // Hidden by its close button and killed again: loaded again while hidden, and
    // shown again as it is.
    const [id] = shown(app);
    execFileSync('python3', [path.join(__dirname, '../core/close_window.py'), String(id)]);
    await until(() => shown(app).length === 0, 'the control window hidden', 10000);
    control = await killRenderer(app, control, killed);
    assert.equal(await control.evaluate(() => window.__VELMORA__.core.invoke('open_control_window', {})), null);
    await until(() => shown(app).length === 1, 'the control window shown again', 10000);
    await control.waitFor('document.visibilityState === "visible"');

    // And once more, shown: as often as it dies.
    control = await killRenderer(app, control, killed);
    // Its cards come in as at any start.
    await control.waitFor('[...document.querySelectorAll(".card")].every((c) => getComputedStyle(c).opacity === "1")', { timeout: 10000 });
    if (process.env.VELMORA_SCREENSHOTS) fs.writeFileSync(path.join(process.env.VELMORA_SCREENSHOTS, 'control-after-kills.png'), await control.screenshot());
  } finally {
    await app.stop();
  }
});

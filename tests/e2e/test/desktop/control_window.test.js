'use strict';
// The control window under real window managers: with the frame each one draws (as it
// says in _NET_FRAME_EXTENTS) it lies inside the free area (_NET_WORKAREA), centred
// there, title bar and bottom edge included; and it fits again when the free area
// changes: a window manager and a panel that start after the program (the usual
// autostart order), a panel that appears under a window already shown.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const { clientsOf, onDesktop } = require('../../lib/desktop');
const { homeShowingControl, homeWithConfig, SHOWS_CONTROL } = require('../../lib/home');
const { screenshot } = require('../../lib/screen');
const { until } = require('../../lib/until');

const inside = (f, a) => f.x >= a.x && f.y >= a.y && f.x + f.width <= a.x + a.width && f.y + f.height <= a.y + a.height;

// The program's framed, shown control window, once it lies inside the free area (the
// window manager frames it, then the program fits it).
async function fittedControl(desktop, app) {
  return until(() => {
    const id = clientsOf(desktop, app.child.pid).find((c) => !desktop.isDesktopType(c) && desktop.geometry(c).viewable);
    return id && desktop.frameExtents(id) && inside(desktop.frameGeometry(id), desktop.workArea()) && id;
  }, 'the control window framed inside the free area', 30000).catch((e) => {
    const id = clientsOf(desktop, app.child.pid).find((c) => !desktop.isDesktopType(c));
    throw new Error(`${e.message}: ${JSON.stringify({ frame: id && desktop.frameGeometry(id), area: desktop.workArea() })}`);
  });
}

function assertCentred(desktop, id, wanted) {
  const f = desktop.frameGeometry(id);
  const a = desktop.workArea();
  const g = desktop.geometry(id);
  assert.ok(inside(f, a), `${JSON.stringify(f)} inside ${JSON.stringify(a)}`);
  assert.ok(Math.abs(f.x - a.x - (a.width - f.width) / 2) <= 1 && Math.abs(f.y - a.y - (a.height - f.height) / 2) <= 1,
    `centred: ${JSON.stringify(f)} in ${JSON.stringify(a)}`);
  // As large as the page asks where that fits, else as large as the free area lets it be.
  const e = desktop.frameExtents(id);
  assert.equal(g.width, Math.min(wanted.width, a.width - e.left - e.right), JSON.stringify(g));
  assert.equal(g.height, Math.min(wanted.height, a.height - e.top - e.bottom), JSON.stringify(g));
}

const SETTINGS = { width: 1200, height: 800 };

const SCREENS = [
  { wm: 'icewm', width: 1366, height: 768 },
  { wm: 'openbox', panel: true, width: 1366, height: 768 },
  { wm: 'fluxbox', width: 1366, height: 768 },
  { wm: 'icewm', width: 1024, height: 600 },
  { wm: 'openbox', panel: true, width: 1920, height: 1080 },
];

for (const s of SCREENS) {
  const name = `${s.wm}${s.panel ? ' + tint2' : ''} at ${s.width} x ${s.height}`;
  test(`${name}: the control window lies inside the free area with its frame`, { timeout: 120000 }, () => onDesktop(s.width, s.height, async (desktop, start) => {
    await desktop.windowManager(s.wm);
    if (s.panel) await desktop.panel();
    const app = await start({ home: homeShowingControl('velmora-desktop-control-') });
    const id = await fittedControl(desktop, app);
    assertCentred(desktop, id, SETTINGS);
    const control = await app.page('/control/index.html');
    assert.deepEqual(await control.evaluate('[innerWidth, innerHeight]'),
      [desktop.geometry(id).width, desktop.geometry(id).height], 'the page has the window\'s inside');
    if (process.env.VELMORA_SCREENSHOTS)
      fs.writeFileSync(path.join(process.env.VELMORA_SCREENSHOTS, `control-${s.wm}-${s.width}x${s.height}.png`), screenshot(desktop.display).png);
  }));
}

test('started before the window manager and the panel, the control window fits the free area they leave', { timeout: 120000 }, () => onDesktop(1366, 768, async (desktop, start) => {
  const app = await start({ home: homeShowingControl('velmora-desktop-control-early-') });
  const control = await app.page('/control/index.html');
  await control.waitFor('document.visibilityState === "visible"');
  await desktop.windowManager('openbox');
  await desktop.panel();
  assertCentred(desktop, await fittedControl(desktop, app), SETTINGS);
}));

test('hidden while a window manager with its taskbar starts, the control window opens inside the free area it leaves', { timeout: 120000 }, () => onDesktop(1366, 768, async (desktop, start) => {
  const app = await start({ home: homeWithConfig('velmora-desktop-control-hidden-', { ...SHOWS_CONTROL, startup_behavior: 'wallpaper_only' }) });
  await app.waitForLine('根据设置，启动时只显示壁纸，不显示控制窗口');
  await desktop.windowManager('icewm');
  const wallpaper = await app.page('/wallpaper/index.html');
  assert.equal(await wallpaper.evaluate(() => window.__VELMORA__.core.invoke('open_control_window', {})), null);
  assertCentred(desktop, await fittedControl(desktop, app), SETTINGS);
}));

test('a panel that appears under the shown control window moves it inside the free area, at the size the user gave it', { timeout: 120000 }, () => onDesktop(1366, 768, async (desktop, start) => {
  await desktop.windowManager('openbox');
  const app = await start({ home: homeShowingControl('velmora-desktop-control-panel-') });
  const id = await fittedControl(desktop, app);
  // The user makes it smaller and drags it down to the bottom of the screen.
  desktop.x('wmctrl', ['-i', '-r', id, '-e', '0,300,180,900,560']);
  await until(() => desktop.geometry(id).width === 900 && desktop.frameGeometry(id).y + desktop.frameGeometry(id).height > 750,
    'the window moved and sized by the user', 10000);
  const sized = desktop.geometry(id);
  await desktop.panel();
  assert.ok(!inside(desktop.frameGeometry(id), desktop.workArea()) || desktop.geometry(id).y < sized.y,
    'the panel covers the bottom of the window, or the window has moved already');
  await until(() => inside(desktop.frameGeometry(id), desktop.workArea()), 'inside the smaller free area', 15000);
  const now = desktop.geometry(id);
  assert.equal(now.width, sized.width, 'the width the user gave it');
  assert.equal(now.x, sized.x, 'moved no further than it must');
}));

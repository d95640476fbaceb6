'use strict';
// The wallpaper under the window managers Linux users run, as each of them sees it:
// the desktop's own window from its first map (desktop type, below, no taskbar or
// pager entry, on every workspace, never focused), at the bottom of the stacking
// under a window that was open before the program started, through raise, maximise
// and keep-below of that window, workspaces, "show desktop", a window manager
// restart, and back once minimised or unmapped by another client.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const { clientsOf, onDesktop, EVERY_WORKSPACE } = require('../../lib/desktop');
const { homeWithConfig, SHOWS_CONTROL } = require('../../lib/home');
const { onePageSite } = require('../../lib/one-page-site');
const { screenshot } = require('../../lib/screen');
const { until } = require('../../lib/until');

const WIDTH = 1366;
const HEIGHT = 768;
const RED = [255, 0, 0];
const GREEN = [0, 192, 0];
// The wallpaper: a page of one colour, so that a picture tells where it shows.
const PAGE = '<!doctype html><body style="margin:0;background:rgb(0,192,0)"></body>';

const DESKTOPS = [
  { wm: 'openbox', panel: true, restart: true },
  { wm: 'icewm', compositor: true, restart: true },
  // fluxbox keeps its stacking list in the order it took windows on: the X server's
  // order alone says which is in front. It minimises a desktop window when asked to,
  // where openbox and icewm keep it on the screen.
  { wm: 'fluxbox', noStackingList: true, minimises: true },
];

function pixel(shot, x, y) {
  const at = (y * shot.width + x) * shot.channels;
  return [...shot.pixels.subarray(at, at + 3)];
}

// The bottom-most window, as the window manager lists them and as the X server draws them.
function assertAtBottom(desktop, id, what) {
  if (!desktop.noStackingList) assert.equal(desktop.stacking()[0], id, `${what}: at the bottom of ${desktop.stacking()}`);
  assert.equal(desktop.drawnStacking()[0], id, `${what}: drawn beneath ${desktop.drawnStacking()}`);
}

// The wallpaper as every window manager must keep it.
function assertDesktopWindow(desktop, id, what) {
  const state = desktop.state(id);
  for (const s of ['_NET_WM_STATE_SKIP_TASKBAR', '_NET_WM_STATE_SKIP_PAGER', '_NET_WM_STATE_BELOW'])
    assert.ok(state.includes(s), `${what}: ${s} in ${state}`);
  assert.ok(desktop.isDesktopType(id), `${what}: of the desktop type`);
  assert.equal(desktop.workspace(id), EVERY_WORKSPACE, `${what}: on every workspace`);
  assert.equal(desktop.takesFocus(id), false, `${what}: never focused`);
  assertAtBottom(desktop, id, what);
  const g = desktop.geometry(id);
  assert.deepEqual(g, { x: 0, y: 0, width: WIDTH, height: HEIGHT, viewable: true }, what);
}

// Points of the screen where only the wallpaper shows.
const BARE = [[1300, 60], [40, 40], [700, 40]];
const showsWallpaper = (shot) => BARE.every(([x, y]) => pixel(shot, x, y).join() === GREEN.join());

for (const d of DESKTOPS) {
  const name = [d.wm, d.panel && 'tint2', d.compositor && 'xcompmgr'].filter(Boolean).join(' + ');
  test(`${name}: the wallpaper is the desktop's own window and stays beneath every other`, { timeout: 240000 }, async () => {
    const site = await onePageSite(PAGE);
    try {
      await onDesktop(WIDTH, HEIGHT, async (desktop, start) => {
        desktop.noStackingList = d.noStackingList;
        const { display } = desktop;
        await desktop.windowManager(d.wm);
        if (d.panel) await desktop.panel();
        if (d.compositor) desktop.compositor();
        const before = await desktop.normalWindow('before', { x: 300, y: 200 });
        const home = homeWithConfig('velmora-desktop-wallpaper-',
          { ...SHOWS_CONTROL, startup_behavior: 'wallpaper_only', wallpaper_type: 'web', wallpaper_url: `${site.origin}/` });
        const app = await start({ home });
        await app.waitForLine('壁纸窗口设置完成');
        const page = await app.page('/wallpaper/index.html');
        await page.waitFor(`document.readyState === "complete" && innerWidth === ${WIDTH} && innerHeight === ${HEIGHT}`);
        const wallpaper = await until(() => clientsOf(desktop, app.child.pid).find((id) => desktop.isDesktopType(id)),
          'the wallpaper among the window manager\'s clients', 20000);
        assertDesktopWindow(desktop, wallpaper, 'at start');
        if (d.wm === 'openbox') {
          // What openbox took the window for when it took it on, which it never reads again.
          assert.match(desktop.x('xprop', ['-id', wallpaper, '_OB_APP_TYPE']), /"desktop"/);
        }
        // The window open before the program shows in front of the wallpaper.
        const first = screenshot(display);
        const inBefore = () => {
          const g = desktop.geometry(before);
          return [g.x + 20, g.y + g.height - 20];
        };
        assert.deepEqual(pixel(first, ...inBefore()), RED, 'the earlier window is seen');
        await until(() => showsWallpaper(screenshot(display)), 'the wallpaper drawn around it', 20000);

        // Raised, maximised, kept below: the other window stays in front.
        desktop.raise(before);
        desktop.changeState(before, 'add', 'maximized_vert', 'maximized_horz');
        await until(() => desktop.state(before).includes('_NET_WM_STATE_MAXIMIZED_VERT'), 'maximised', 10000);
        desktop.changeState(before, 'add', 'below');
        await until(() => desktop.state(before).includes('_NET_WM_STATE_BELOW'), 'kept below', 10000);
        assertAtBottom(desktop, wallpaper, 'under a window kept below');
        assert.deepEqual(pixel(screenshot(display), ...inBefore()), RED, 'the kept-below window in front of the wallpaper');
        desktop.changeState(before, 'remove', 'below');
        desktop.changeState(before, 'remove', 'maximized_vert', 'maximized_horz');
        await until(() => !desktop.state(before).includes('_NET_WM_STATE_MAXIMIZED_VERT'), 'back to its size', 10000);

        // A click on the desktop gives the wallpaper no focus.
        desktop.click(1300, 60);
        assert.notEqual(desktop.activeWindow(), wallpaper);

        // Every workspace shows it, as the first one does.
        desktop.switchWorkspace(1);
        await until(() => desktop.currentWorkspace() === 1, 'the second workspace', 10000);
        await until(() => !desktop.geometry(before).viewable, 'the earlier window left behind', 10000);
        assert.equal(desktop.geometry(wallpaper).viewable, true);
        assert.ok(showsWallpaper(screenshot(display)), 'the second workspace shows the wallpaper');
        desktop.switchWorkspace(0);
        await until(() => desktop.currentWorkspace() === 0, 'the first workspace', 10000);

        // "Show desktop" hides the windows, not the desktop (fluxbox offers none).
        if (desktop.supports('_NET_SHOWING_DESKTOP')) {
          desktop.showDesktop(true);
          await until(() => !desktop.geometry(before).viewable, 'the windows hidden', 10000);
          assertDesktopWindow(desktop, wallpaper, 'showing the desktop');
          assert.ok(showsWallpaper(screenshot(display)), 'the desktop shown is the wallpaper');
          desktop.showDesktop(false);
          await until(() => desktop.geometry(before).viewable, 'the windows back', 10000);
        }

        // Minimised by a request of the user's tools, or taken off the screen by another
        // client: back within the monitor's pass, with its lines.
        const said = (line) => app.stdout.filter((l) => l.includes(line)).length;
        const WENT = '[定时检查] 壁纸窗口不可见，尝试恢复...';
        const BACK = '[定时检查] 壁纸窗口已恢复';
        for (const [what, away, act] of [
          ['minimised', d.minimises, () => desktop.x('xdotool', ['windowminimize', wallpaper])],
          ['unmapped', true, () => desktop.x('xdotool', ['windowunmap', wallpaper])],
        ]) {
          const went = said(WENT);
          const back = said(BACK);
          act();
          if (away) {
            await until(() => said(WENT) > went && said(BACK) > back, `the monitor's lines once ${what}`, 15000);
          } else {
            // A request the window manager answers after it, and the wallpaper never left.
            desktop.changeState(before, 'add', 'above');
            await until(() => desktop.state(before).includes('_NET_WM_STATE_ABOVE'), 'the request after it answered', 10000);
            desktop.changeState(before, 'remove', 'above');
            assert.equal(said(WENT), went, `${what}: ${app.stdout.join('\n')}`);
          }
          await until(() => desktop.geometry(wallpaper).viewable, `on the screen again once ${what}`, 15000);
          assertDesktopWindow(desktop, wallpaper, `once ${what}`);
          assert.deepEqual(pixel(screenshot(display), ...inBefore()), RED, `the earlier window in front once ${what}`);
        }

        if (d.restart) {
          // The window manager restarted: the new one takes the window on as the same.
          await desktop.windowManager(d.wm, { replace: true });
          await until(() => desktop.stacking().includes(before), 'the windows taken on again', 15000);
          assertDesktopWindow(desktop, wallpaper, 'after a restart of the window manager');
          assert.deepEqual(pixel(screenshot(display), ...inBefore()), RED, 'the earlier window in front after the restart');
        }
        if (process.env.VELMORA_SCREENSHOTS)
          fs.writeFileSync(path.join(process.env.VELMORA_SCREENSHOTS, `desktop-${d.wm}.png`), screenshot(display).png);
        assert.ok(!app.stdout.some((l) => l.includes('壁纸窗口已不存在')), app.stdout.join('\n'));
      });
    } finally {
      await site.stop();
    }
  });
}


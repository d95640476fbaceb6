'use strict';
// The tray icon in the trays of icewm's taskbar and of tint2, clicked with real X
// input: the left button opens the settings when it comes up, not when it goes down;
// the right button opens the menu and not the settings; the window manager's close
// button only hides the settings, and the next click on the icon shows the same page.

const assert = require('node:assert/strict');
const test = require('node:test');
const { clientsOf, onDesktop } = require('../../lib/desktop');
const { homeWithConfig, SHOWS_CONTROL } = require('../../lib/home');
const { until } = require('../../lib/until');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The program's shown X windows, a popup menu among them.
function shownWindows(desktop, pid) {
  try {
    return desktop.x('xdotool', ['search', '--all', '--onlyvisible', '--pid', pid, '--class', '']).split('\n').filter(Boolean).map(Number);
  } catch (e) {
    if (e.status === 1) return [];
    throw e;
  }
}

// The program's icon in the tray: the small window of its own that the tray embeds.
function trayIcon(desktop, pid) {
  return shownWindows(desktop, pid).find((id) => {
    const g = desktop.geometry(id);
    return g.width <= 64 && g.height <= 64 && /_XEMBED_INFO/.test(desktop.x('xprop', ['-id', id, '_XEMBED_INFO']).replace('not found', ''));
  });
}

// The tray's menu: a pop-up window of the program's, which no window manager takes on
// (as the icon's own window, which the tray holds).
function menuShown(desktop, pid, icon) {
  return shownWindows(desktop, pid).some((id) => id !== icon && /Override Redirect State: yes/.test(desktop.x('xwininfo', ['-id', id])));
}

function controlShown(desktop, pid) {
  return clientsOf(desktop, pid).some((id) => !desktop.isDesktopType(id) && desktop.geometry(id).viewable);
}

for (const d of [{ wm: 'icewm' }, { wm: 'openbox', panel: true }]) {
  test(`${d.wm}${d.panel ? ' + tint2' : ''}: the tray icon opens the settings on the left button's release`, { timeout: 120000 }, () => onDesktop(1366, 768, async (desktop, start) => {
    await desktop.windowManager(d.wm);
    if (d.panel) await desktop.panel();
    const app = await start({ home: homeWithConfig('velmora-desktop-tray-', { ...SHOWS_CONTROL, startup_behavior: 'wallpaper_only' }) });
    const pid = app.child.pid;
    await app.waitForLine('壁纸窗口设置完成');
    const icon = await until(() => trayIcon(desktop, pid), 'the icon in the tray', 20000);
    // Where the icon is now: a panel lays its tray out anew as its other items change.
    const centre = () => {
      const g = desktop.geometry(icon);
      return [g.x + Math.floor(g.width / 2), g.y + Math.floor(g.height / 2)];
    };
    const [x, y] = centre();
    const control = await app.page('/control/index.html');
    await control.evaluate('window.__kept = "the same page"');

    // Held down, nothing opens; let go, the settings show.
    desktop.x('xdotool', ['mousemove', x, y, 'mousedown', 1]);
    // Ample time for the press to reach the program, which opened the window on it before.
    await sleep(1000);
    assert.equal(controlShown(desktop, pid), false, 'nothing on the press');
    desktop.x('xdotool', ['mouseup', 1]);
    await until(() => controlShown(desktop, pid), 'the settings shown on the release', 15000);
    await control.waitFor('document.visibilityState === "visible"');

    // The window manager's close button hides them.
    const id = clientsOf(desktop, pid).find((c) => !desktop.isDesktopType(c));
    desktop.close(id);
    await until(() => !controlShown(desktop, pid), 'the settings hidden', 15000);
    assert.equal(app.child.exitCode, null, 'the program runs on');

    // The right button: the menu, not the settings.
    assert.equal(menuShown(desktop, pid, icon), false);
    desktop.x('xdotool', ['mousemove', ...centre(), 'click', 3]);
    await until(() => menuShown(desktop, pid, icon), 'the tray menu', 15000);
    assert.equal(controlShown(desktop, pid), false, 'the right button opens no settings');
    desktop.x('xdotool', ['key', 'Escape']);
    await until(() => !menuShown(desktop, pid, icon), 'the menu closed', 15000);

    // A double click shows them again, the page as it was.
    desktop.x('xdotool', ['mousemove', ...centre(), 'click', '--repeat', 2, '--delay', 80, 1]);
    await until(() => controlShown(desktop, pid), 'the settings shown again', 15000);
    assert.equal(await control.evaluate('window.__kept'), 'the same page');
  }));
}

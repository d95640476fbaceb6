'use strict';
// Interactive mode (build 26100) under real window managers: lifted, the wallpaper
// takes clicks and stays the desktop's own window beneath every normal window, however
// often it is clicked; back, it is at the bottom again and lets the mouse through.
// Beside a file manager that draws the desktop's icons in a window of its own (pcmanfm
// --desktop), that window stays in front of the wallpaper, as the icons do, and only
// interactive mode puts the wallpaper in front of it: no click on either changes that.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const test = require('node:test');
const { clientsOf, onDesktop } = require('../../lib/desktop');
const { homeOnBuild, SHOWS_CONTROL } = require('../../lib/home');
const { screenshot } = require('../../lib/screen');
const { until } = require('../../lib/until');
const { takesPointer } = require('../../lib/x11');

const WIDTH = 1280;
const HEIGHT = 720;
const GREEN = [0, 192, 0];

// A wallpaper site of one colour that tells the test each press it hears.
async function pressSite() {
  const presses = [];
  const page = '<!doctype html><body style="margin:0;height:100vh;background:rgb(0,192,0)">' +
    '<script>addEventListener("mousedown", (e) => fetch(`/pressed?x=${e.clientX}&y=${e.clientY}`));</script></body>';
  const server = http.createServer((req, res) => {
    if (req.url.startsWith('/pressed')) {
      const q = new URL(req.url, 'http://x').searchParams;
      presses.push([Number(q.get('x')), Number(q.get('y'))]);
    }
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(page);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { origin: `http://127.0.0.1:${server.address().port}`, presses, stop: () => new Promise((r) => server.close(r)) };
}

const home = (site) => homeOnBuild('velmora-desktop-interactive-',
  { ...SHOWS_CONTROL, startup_behavior: 'wallpaper_only', wallpaper_type: 'web', wallpaper_url: `${site.origin}/` }, 26100);

function pixel(shot, x, y) {
  const at = (y * shot.width + x) * shot.channels;
  return [...shot.pixels.subarray(at, at + 3)];
}

// The order of these windows, bottom-most first, as the window manager lists them and
// as the X server draws them.
function order(desktop, ids) {
  const only = (list) => list.filter((id) => ids.includes(id));
  return { listed: only(desktop.stacking()), drawn: only(desktop.drawnStacking()) };
}

function assertOrder(desktop, ids, what) {
  assert.deepEqual(order(desktop, ids), { listed: ids, drawn: ids }, what);
}

// The program with the wallpaper attached and its page loaded (drawn, where nothing
// covers it), and its window among the window manager's clients.
async function started(desktop, start, site, { covered = false } = {}) {
  const app = await start({ home: home(site) });
  await app.waitForLine('壁纸窗口设置完成');
  assert.ok(app.stdout.includes('使用 Windows 11 24H2+ 方案'), app.stdout.join('\n'));
  const control = await app.page('/control/index.html');
  await control.waitFor('document.readyState === "complete"');
  const wallpaper = await until(() => clientsOf(desktop, app.child.pid).find((id) => desktop.isDesktopType(id)),
    'the wallpaper among the window manager\'s clients', 20000);
  if (!covered) await until(() => pixel(screenshot(desktop.display), WIDTH - 40, 40).join() === GREEN.join(), 'the wallpaper drawn', 20000);
  const invoke = async (name, line) => {
    assert.equal(await control.evaluate((n) => window.__VELMORA__.core.invoke(n, {}), name), null);
    await app.waitForLine(line);
  };
  return { app, wallpaper, invoke };
}

// A press on the wallpaper at a point, heard by its page.
async function pressHeard(desktop, site, x, y) {
  const before = site.presses.length;
  desktop.click(x, y);
  await until(() => site.presses.length > before, 'the press heard by the wallpaper', 10000);
  assert.deepEqual(site.presses.slice(before), [[x, y]]);
}

for (const wm of ['openbox', 'icewm']) {
  test(`${wm}: interactive mode and back never put the wallpaper above a normal window`, { timeout: 180000 }, async () => {
    const site = await pressSite();
    try {
      await onDesktop(WIDTH, HEIGHT, async (desktop, start) => {
        await desktop.windowManager(wm);
        const xterm = await desktop.normalWindow('xterm', { x: 100, y: 100 });
        const { wallpaper, invoke } = await started(desktop, start, site);
        assertOrder(desktop, [wallpaper, xterm], 'attached');
        assert.equal(takesPointer(wallpaper, desktop.env), false, 'attached, the mouse goes through');

        await invoke('enable_wallpaper_interaction', '壁纸交互模式已启用');
        await until(() => takesPointer(wallpaper, desktop.env), 'the wallpaper taking the mouse', 10000);
        // Clicked again and again, between clicks on the other window: never raised above it.
        for (let i = 0; i < 3; i++) {
          await pressHeard(desktop, site, 900 + i * 20, 500);
          assertOrder(desktop, [wallpaper, xterm], `interactive, after click ${i + 1} on the wallpaper`);
          assert.notEqual(desktop.activeWindow(), wallpaper, 'the wallpaper takes no focus');
          desktop.click(200, 200);
          await until(() => desktop.activeWindow() === xterm, 'the xterm focused by its click', 10000);
        }
        assert.ok(desktop.isDesktopType(wallpaper));

        await invoke('disable_wallpaper_interaction', '壁纸交互模式已禁用');
        await until(() => !takesPointer(wallpaper, desktop.env), 'the mouse going through again', 10000);
        assertOrder(desktop, [wallpaper, xterm], 'interactive mode off');
        assert.equal(desktop.stacking()[0], wallpaper, 'at the bottom again');
        const heard = site.presses.length;
        desktop.click(900, 500);
        assertOrder(desktop, [wallpaper, xterm], 'after a click on the desktop');
        // Lifted once more, the page hears the next press and that one only: the one
        // before it, on its way first, went through.
        await invoke('enable_wallpaper_interaction', '壁纸交互模式已启用');
        await until(() => takesPointer(wallpaper, desktop.env), 'the wallpaper taking the mouse again', 10000);
        await pressHeard(desktop, site, 800, 450);
        assert.deepEqual(site.presses.slice(heard), [[800, 450]], 'the press made with interactive mode off went through');
        assertOrder(desktop, [wallpaper, xterm], 'interactive again');
      });
    } finally {
      await site.stop();
    }
  });
}

test('openbox with pcmanfm --desktop: its icons stay in front of the wallpaper, except in interactive mode', { timeout: 180000 }, async () => {
  const site = await pressSite();
  try {
    await onDesktop(WIDTH, HEIGHT, async (desktop, start) => {
      await desktop.windowManager('openbox');
      const icons = await desktop.icons();
      const xterm = await desktop.normalWindow('xterm', { x: 100, y: 100 });
      const { wallpaper, invoke } = await started(desktop, start, site, { covered: true });
      const bare = [WIDTH - 300, HEIGHT - 200];
      const seen = () => pixel(screenshot(desktop.display), ...bare).join();

      assertOrder(desktop, [wallpaper, icons, xterm], 'attached: beneath the icons');
      assert.notEqual(seen(), GREEN.join(), 'the file manager\'s desktop is what shows');
      // Clicks on its desktop, twice: the order holds.
      for (let i = 0; i < 2; i++) {
        desktop.click(...bare);
        await until(() => desktop.activeWindow() !== xterm, 'the click on the desktop', 10000);
        assertOrder(desktop, [wallpaper, icons, xterm], `after click ${i + 1} on the desktop`);
        desktop.click(200, 200);
        await until(() => desktop.activeWindow() === xterm, 'the xterm focused', 10000);
      }

      await invoke('enable_wallpaper_interaction', '壁纸交互模式已启用');
      await until(() => order(desktop, [wallpaper, icons]).drawn[0] === icons, 'the wallpaper in front of the icons', 10000);
      assertOrder(desktop, [icons, wallpaper, xterm], 'interactive: in front of the icons, beneath the xterm');
      await until(() => seen() === GREEN.join(), 'the wallpaper shown', 10000);
      for (let i = 0; i < 2; i++) {
        await pressHeard(desktop, site, bare[0] + i * 10, bare[1]);
        assertOrder(desktop, [icons, wallpaper, xterm], `interactive, after click ${i + 1} on the wallpaper`);
      }

      await invoke('disable_wallpaper_interaction', '壁纸交互模式已禁用');
      await until(() => order(desktop, [wallpaper, icons]).drawn[0] === wallpaper, 'the wallpaper beneath the icons', 10000);
      assertOrder(desktop, [wallpaper, icons, xterm], 'interactive mode off');
      desktop.click(...bare);
      await until(() => desktop.activeWindow() !== xterm, 'the click on the desktop', 10000);
      assertOrder(desktop, [wallpaper, icons, xterm], 'after a click on the desktop');
      assert.notEqual(seen(), GREEN.join());
      if (process.env.VELMORA_SCREENSHOTS)
        fs.writeFileSync(path.join(process.env.VELMORA_SCREENSHOTS, 'desktop-pcmanfm.png'), screenshot(desktop.display).png);
    });
  } finally {
    await site.stop();
  }
});

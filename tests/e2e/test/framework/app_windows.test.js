'use strict';
// The framework's guarantees seen in the real program: the sync page hears the
// detection's event before the detection's answer, a browser window's page gets
// its whole 1200 x 800 beside the menu bar, and the pages' script dialogs carry the
// program's own title (the screenshots are left in $VELMORA_E2E_SHOTS when set).

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { homeShowingControl } = require('../../lib/home');
const { programWindows } = require('../../lib/x11');
const { decodePng } = require('../../lib/png');
const { startSite, BVID } = require('../../lib/video-sites');

function writeJson(file, value) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, JSON.stringify(value, null, 2));
}

const x = (args) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim();

// The shown X windows whose title matches exactly, waiting for one.
async function windowNamed(title, timeout = 15000) {
  const until = Date.now() + timeout;
  for (;;) {
    let ids = [];
    try {
      ids = x(['search', '--onlyvisible', '--name', '^' + title + '$']).split('\n').filter(Boolean);
    } catch (e) {
      if (e.status !== 1) throw e;  // 1: nothing found yet
    }
    if (ids.length) return ids;
    if (Date.now() > until) throw new Error('no window titled ' + title);
    await new Promise((r) => setTimeout(r, 100));
  }
}

function shoot(name) {
  const folder = process.env.VELMORA_E2E_SHOTS;
  if (!folder) return;
  fs.mkdirSync(folder, { recursive: true });
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'x11grab', '-i', process.env.DISPLAY, '-frames:v', '1',
    path.join(folder, name + '.png')]);
}

test('sync page: the detection event comes before its answer; the browser page is 1200 x 800', async () => {
  const site = await startSite();
  const home = homeShowingControl('velmora-fw-');
  writeJson(path.join(home, '.config/Velmora/endpoints.json'), {
    bili_www: site.origin,
    bili_player: site.origin,
    bili_domain_text: site.host,
  });
  const app = await launch({ home });
  try {
    const control = await app.page('/control/index.html');
    await control.waitFor('document.readyState === "complete"');
    await control.click('.card[data-page="bilibili/sync.html"]');
    const sync = control.frame('#page-iframe');
    await sync.waitFor('document.readyState === "complete" && !!document.getElementById("openBtn") && !!window.__VELMORA__');
    await sync.click('#openBtn');
    await app.waitForLine('[VIDEO_BROWSER] ========== 窗口创建完成 ==========');
    const browser = await app.page((url) => url.startsWith(site.origin));
    await browser.waitFor('document.readyState === "complete"');
    assert.deepEqual(await browser.evaluate('[window.innerWidth, window.innerHeight]'), [1200, 800]);

    await browser.click('#video');
    await browser.waitFor('!!document.getElementById("player")');
    // Every text the toast shows from now on, in order.
    await sync.evaluate(() => {
      const now = document.querySelector('.toast');
      window.__toasts = [now ? now.textContent : ''];
      new MutationObserver(() => {
        const shown = document.querySelector('.toast');
        const text = shown ? shown.textContent : '';
        if (text && text !== window.__toasts[window.__toasts.length - 1]) window.__toasts.push(text);
      }).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
      return true;
    });
    await sync.click('#detectBtn');
    await sync.waitFor('document.getElementById("loading").classList.contains("show")');
    // The cover goes 500 ms after the answer: the event has long come by then,
    // before the answer or, were the order wrong, just after it.
    await sync.waitFor('!document.getElementById("loading").classList.contains("show")');
    const detected = '检测到视频页面，点击"同步到壁纸"应用';
    assert.deepEqual((await sync.evaluate('window.__toasts')).slice(1), [detected, '检测到视频页面！']);
    assert.equal(await sync.text('#detectedUrl'), `${site.origin}/video/${BVID}`);
  } finally {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
    await site.stop();
  }
});

test('a stock file dialog, and a page\'s alert titled with the program\'s name, not the page\'s address', async () => {
  const home = homeShowingControl('velmora-fw-');
  const app = await launch({ home });
  try {
    const control = await app.page('/control/index.html');
    await control.waitFor('document.readyState === "complete"');
    // The file dialog leaves the page running; it is one window more.
    const shown = () => programWindows(app.child.pid).length;
    const before = shown();
    control.evaluate(() => window.__VELMORA__.dialog.open({ filters: [{ name: '视频', extensions: ['mp4'] }] })).catch(() => {});
    await windowNamed('打开');
    assert.equal(shown(), before + 1);
    await new Promise((r) => setTimeout(r, 500));  // drawn before the picture is taken
    shoot('file-open');
    // The alert holds the page until it is answered: nothing more is asked of the page.
    await control.evaluate(() => {
      setTimeout(() => alert('页面加载失败，请重试'), 0);
      return true;
    });
    const [id] = await windowNamed('Velmora');
    assert.doesNotMatch(x(['getwindowname', id]), /velmora:\/\/|Javascript/);
    await new Promise((r) => setTimeout(r, 500));
    shoot('script-alert');
  } finally {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

// The thin vertical lines of a picture of a menu bar: columns where a run of one
// colour, other than the bar's (each row's own at its left end), stands alone
// between columns of bare bar.
function separatorColumns({ width, height, channels, pixels }) {
  const at = (x, y) => pixels.subarray((y * width + x) * channels, (y * width + x) * channels + 3).join(',');
  const bare = (x) => {
    for (let y = 0; y < height; y++) if (at(x, y) !== at(0, y)) return false;
    return true;
  };
  const found = [];
  for (let x = 3; x < width - 3; x++) {
    const run = [];
    for (let y = 0; y < height; y++) if (at(x, y) !== at(0, y)) run.push(y);
    if (run.length < 8 || run[run.length - 1] - run[0] !== run.length - 1) continue;
    if (new Set(run.map((y) => at(x, y))).size !== 1) continue;
    if ([x - 3, x - 2, x - 1, x + 1, x + 2, x + 3].every(bare)) found.push(x);
  }
  return found;
}

test('the browser window\'s menu bar shows a separator between the sync items and "关闭"', async () => {
  const site = await startSite();
  const home = homeShowingControl('velmora-fw-');
  const app = await launch({ home });
  try {
    const control = await app.page('/control/index.html');
    await control.waitFor('document.readyState === "complete"');
    await control.evaluate((u) => window.__VELMORA__.core.invoke('open_video_browser', { url: u }), site.origin + '/');
    const browser = await app.page((url) => url.startsWith(site.origin));
    await browser.waitFor('document.readyState === "complete"');
    const [id] = await windowNamed('视频平台 - 选择视频');
    const geometry = Object.fromEntries(x(['getwindowgeometry', '--shell', id]).split('\n').map((l) => l.split('=')));
    // The bar is the window's first row (Xvfb runs no window manager), above the page.
    const barHeight = Number(geometry.HEIGHT) - 800;
    assert.ok(barHeight > 10, JSON.stringify(geometry));
    await new Promise((r) => setTimeout(r, 500));  // drawn before the picture is taken
    const file = path.join(home, 'bar.png');
    execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'x11grab', '-video_size', `400x${barHeight}`,
      '-i', `${process.env.DISPLAY}+${geometry.X},${geometry.Y}`, '-frames:v', '1', file]);
    if (process.env.VELMORA_E2E_SHOTS) fs.copyFileSync(file, path.join(process.env.VELMORA_E2E_SHOTS, 'browser-menu-bar.png'));
    assert.equal(separatorColumns(decodePng(fs.readFileSync(file))).length, 1);
  } finally {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
    await site.stop();
  }
});

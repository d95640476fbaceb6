'use strict';
// The in-app video browser in the real program: opened from the sync page in the
// control window on stand-in video sites, the video detected and sent to the wallpaper
// by the page and by a real click on the window's menu; remote pages that try to open
// windows, to reach our pages or to go full screen; no page API in the window.

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { until } = require('../../lib/until');
const { startSite, BVID, YT_ID } = require('../../lib/video-sites');

const TITLE = '视频平台 - 选择视频';
const STORED = {
  version: '1.0.0',
  theme: 'light',
  wallpaper_type: 'clock',
  wallpaper_url: null,
  components: [{ id: 'clock-1', type_: 'clock', x: 50, y: 50, width: 300, height: 100, style: { fontSize: 72 }, data: {} }],
  background: { type_: 'color', value: '#1A1A1D' },
  bilibili_mode: null,
  startup_behavior: 'show_control',
  particle_config: null,
};

function writeJson(file, value) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, JSON.stringify(value, null, 2));
}

// The program with its video-site hosts on two stand-in sites and the control window
// shown; run gets { app, bili, tube } and everything is taken down after it.
async function withSites(run) {
  const bili = await startSite();
  const tube = await startSite();
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-video-'));
  writeJson(path.join(home, '.config/Velmora/endpoints.json'), {
    bili_www: bili.origin,
    bili_player: bili.origin,
    bili_domain_text: bili.host,
    youtube_www: tube.origin,
    youtube_domain_text: tube.host,
    youtube_short_host: 'short.tube.invalid',
  });
  writeJson(path.join(home, '.config/VelmoraDesktop/config.json'), STORED);
  const app = await launch({ home });
  app.config = () => JSON.parse(fs.readFileSync(path.join(home, '.config/VelmoraDesktop/config.json'), 'utf8'));
  try {
    await run({ app, bili, tube });
  } finally {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
    await bili.stop();
    await tube.stop();
  }
}

// The X window of the browser window (Xvfb runs no window manager: the window's own
// menu bar is its first row).
function browserWindowId() {
  const ids = execFileSync('xdotool', ['search', '--onlyvisible', '--name', TITLE], { encoding: 'utf8' })
    .trim().split('\n').filter(Boolean);
  assert.equal(ids.length, 1, 'one shown browser window: ' + ids.join(','));
  return ids[0];
}

// The control window's pages hear the program's events; they are kept in order.
async function recordEvents(control, names) {
  await control.evaluate((list) => {
    window.__events = [];
    return Promise.all(list.map((n) => window.__VELMORA__.event.listen(n, (e) => window.__events.push([e.event, e.payload]))))
      .then(() => true);
  }, names);
}

test('from the sync page: open, detect, sync by the page and by the window menu', () => withSites(async ({ app, bili }) => {
  const control = await app.page('/control/index.html');
  await control.waitFor('document.readyState === "complete"');
  const wallpaper = await app.page('/wallpaper/index.html');
  await wallpaper.waitFor('document.readyState === "complete"');
  await recordEvents(control, ['video-detected', 'video-menu-sync-success', 'video-menu-sync-error', 'bilibili-video-detected']);

  await control.click('.card[data-page="bilibili/sync.html"]');
  const sync = control.frame('#page-iframe');
  await sync.waitFor('document.readyState === "complete" && !!document.getElementById("openBtn")');
  await sync.waitFor('window.__VELMORA__ && document.getElementById("modeChip").textContent === "未开启"');

  // The Bilibili platform (the first) opens the video window on the site's home page.
  await sync.click('#openBtn');
  await app.waitForLine('[VIDEO_BROWSER] ========== 窗口创建完成 ==========');
  await sync.waitFor('document.getElementById("openBtn").textContent === "视频选择界面已开启"');
  const browser = await app.page((url) => url.startsWith(bili.origin));
  await browser.waitFor('document.readyState === "complete"');
  assert.equal(await browser.evaluate('location.href'), bili.origin + '/');
  // A remote page: no page API, not even the channel's transport.
  assert.equal(await browser.evaluate('typeof window.__VELMORA__'), 'undefined');
  assert.equal(await browser.evaluate('typeof qt'), 'undefined');

  // The user follows a link to a video page; the sync page detects it.
  await browser.click('#video');
  await app.waitForLine(`[VIDEO_BROWSER] on_navigation: ${bili.origin}/video/${BVID}`);
  await browser.waitFor('!!document.getElementById("player")');
  await sync.click('#detectBtn');
  await sync.waitFor('!document.getElementById("detectedCard").classList.contains("hidden")');
  assert.equal(await sync.text('#detectedUrl'), `${bili.origin}/video/${BVID}`);

  // Synced by the page: the site's video page becomes the wallpaper.
  await sync.waitFor('!document.getElementById("loading").classList.contains("show")');
  await sync.click('#syncBtn');
  const videoPage = `${bili.origin}/video/${BVID}`;
  await wallpaper.waitFor(`document.getElementById("wallpaper-iframe").src === ${JSON.stringify(videoPage)}`);
  await until(() => bili.requests.filter((r) => r === `/video/${BVID}`).length >= 2, 'the wallpaper frame loading the page', 15000);
  let stored = app.config();
  assert.deepEqual(stored, { ...STORED, wallpaper_type: 'bilibili_video', wallpaper_url: videoPage, bilibili_mode: 'normal' });

  // A real click on the window's first menu item: the embedded player.
  const player = `${bili.origin}/player.html?bvid=${BVID}&page=1&high_quality=1&danmaku=0&autoplay=1&mute=0`;
  const id = browserWindowId();
  execFileSync('xdotool', ['mousemove', '--window', id, '20', '11', 'click', '1']);
  await app.waitForLine('[VIDEO_BROWSER] 菜单点击：使用嵌入式播放器同步');
  await wallpaper.waitFor(`document.getElementById("wallpaper-iframe").src === ${JSON.stringify(player)}`);
  await bili.waitFor(new URL(player).pathname + new URL(player).search);
  stored = app.config();
  assert.deepEqual(stored, { ...STORED, wallpaper_type: 'video', wallpaper_url: player, bilibili_mode: 'normal' });
  await control.waitFor('window.__events.some((e) => e[0] === "video-menu-sync-success")');
  assert.deepEqual(await control.evaluate('window.__events.filter((e) => e[0].startsWith("video"))'), [
    ['video-detected', { url: videoPage, video_id: BVID }],
    ['video-menu-sync-success', '嵌入式播放器'],
  ]);

  // The second item, from the keyboard: the page itself.
  execFileSync('xdotool', ['windowfocus', '--sync', id, 'key', 'alt', 'Right', 'Return']);
  await app.waitForLine('[VIDEO_BROWSER] 菜单点击：使用直接网页同步');
  await control.waitFor('window.__events.filter((e) => e[0] === "video-menu-sync-success").length === 2');
  assert.equal(app.config().wallpaper_url, videoPage);

  // The sync page closes the window it opened, and its poll sees it gone.
  await sync.click('#closeBrowserBtn');
  await app.waitForLine('[VIDEO_BROWSER] 窗口已关闭(Destroyed)');
  await sync.waitFor('document.getElementById("openBtn").textContent === "打开视频平台"');
  assert.equal(await control.evaluate(() => window.__VELMORA__.core.invoke('check_bilibili_window_status')), false);
}));

test('remote pages keep to their window: new windows in place, never our pages, no full screen', () => withSites(async ({ app, tube }) => {
  const control = await app.page('/control/index.html');
  await control.waitFor('document.readyState === "complete" && !!window.__VELMORA__');
  const open = (url) => control.evaluate((u) => window.__VELMORA__.core.invoke('open_video_browser', { url: u }), url);

  // Addresses that are not web addresses never make a window.
  await assert.rejects(open('velmora://localhost/control/index.html'), /URL解析失败: not an http or https address/);
  await assert.rejects(open('www.example.com'), /URL解析失败: relative URL without a base/);

  // A page that opens an outside address: the same window goes there.
  assert.equal(await open(tube.origin + '/popup-outside'), null);
  await app.waitForLine(`[VIDEO_BROWSER] on_new_window: ${tube.origin}/landed`);
  const browser = await app.page((url) => url.startsWith(tube.origin));
  await browser.waitFor('location.pathname === "/landed" && document.readyState === "complete"');
  assert.equal((await app.targets()).length, 3);  // control, wallpaper, the browser

  // window.open() with nothing and with one of our pages: nothing opens, nothing loads.
  for (const [pathName, logged] of [['/popup-blank', 'about:blank#…'], ['/popup-own', 'velmora://localhost/control/index.html']]) {
    await browser.evaluate((p) => { location.href = p; }, pathName);
    await app.waitForLine(`[VIDEO_BROWSER] on_new_window: ${logged}`);
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await browser.evaluate('location.pathname'), pathName);
    const targets = await app.targets();
    assert.equal(targets.length, 3, targets.map((t) => t.url).join(', '));
    assert.equal(targets.filter((t) => t.url.includes('/control/index.html')).length, 1);
  }
  assert.equal(await browser.evaluate('typeof window.__VELMORA__'), 'undefined');
  assert.equal(await browser.evaluate('typeof qt'), 'undefined');

  // A second after a navigation the page loses full screen, F11 and double clicks.
  await browser.evaluate(() => { location.href = '/fullscreen'; });
  await browser.waitFor('location.pathname === "/fullscreen" && document.readyState === "complete"');
  await browser.waitFor('String(Element.prototype.requestFullscreen).includes("禁止全屏")', { timeout: 5000 });
  const width = await browser.evaluate('window.outerWidth');
  assert.equal(await browser.evaluate(() => document.getElementById('stage').requestFullscreen().then(() => 'entered', (e) => String(e))),
    'Fullscreen disabled');
  assert.deepEqual(await browser.evaluate(() => {
    const dbl = new MouseEvent('dblclick', { bubbles: true, cancelable: true });
    const f11 = new KeyboardEvent('keydown', { key: 'F11', bubbles: true, cancelable: true });
    document.getElementById('stage').dispatchEvent(dbl);
    document.dispatchEvent(f11);
    return [dbl.defaultPrevented, f11.defaultPrevented, document.fullscreenElement === null];
  }), [true, true, true]);
  assert.equal(await browser.evaluate('window.outerWidth'), width);

  // The watch page synced as the embedded player of its own platform.
  await browser.evaluate((id) => { location.href = '/watch?v=' + id; }, YT_ID);
  await browser.waitFor('location.pathname === "/watch"');
  execFileSync('xdotool', ['mousemove', '--window', browserWindowId(), '20', '11', 'click', '1']);
  await app.waitForLine('[VIDEO_BROWSER] 菜单点击：使用嵌入式播放器同步');
  await app.waitForLine(`[VIDEO_DETECT] 检测到视频，ID: ${YT_ID}`);
  await tube.waitFor(`/embed/${YT_ID}?autoplay=1&mute=0&rel=0`);
  assert.equal(app.config().wallpaper_url, `${tube.origin}/embed/${YT_ID}?autoplay=1&mute=0&rel=0`);
  assert.equal(app.config().startup_behavior, 'show_control');
}));

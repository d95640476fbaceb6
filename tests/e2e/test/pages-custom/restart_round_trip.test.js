'use strict';
// A custom wallpaper of every component kind, in the real program: applied from the library,
// opened in the editor and saved with no change, applied again, and then the program started
// again. The player in the wallpaper window and the editor show the same each time; the
// timetable that only has its course list keeps its courses on every day. What changes with
// the time of day (the clock's and the countdown's figures, the time the weather came) is left
// out of the comparison.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { homeWithConfig, readConfig } = require('../../lib/home');
const { until } = require('../../lib/until');
const { openLibrary, cardInPlace, keepWallpaper } = require('../../lib/custom-library');
const { startWeatherService, pointAtWeather } = require('../../lib/weather-stand-in');
const { seenCustomWallpaper } = require('../../../pages/support/custom-snapshots');
const { VelmoraExporter } = require('../../../../frontend/custom/velmora-file.js');

const KEY = 'wallpaper_1777000000000';
const NAME = '重启 · 往返';
const TIMED = ['1', '2']; // the clock and the countdown
const WEATHER = '3';

function wallpaper(picture) {
  const box = (id, type, x, y, width, height, fields) => ({ id, type, x, y, width, height, bgColor: 'transparent', glass: false, ...fields });
  return {
    version: 2, createdAt: '2026-05-04T10:00:00.000Z', theme: 'dark',
    background: { hasMedia: true, color: '#112233', filePath: picture, mediaPath: picture, fileName: '海边.png', mediaType: 'image' },
    components: [
      box('1', 'clock', 40, 30, 300, 100, { bgColor: '#102030', glass: true, fontSize: '56', fontColor: '#FFEE00' }),
      box('2', 'countdown', 380, 30, 300, 120, { targetTime: '2030-08-12T10:00:00.000Z', eventName: '出发 <b>旅行</b>', showDays: true, fontSize: '28', fontColor: '#00FF88' }),
      box('3', 'weather', 720, 30, 320, 170, {
        bgColor: '#203040', glass: true, bgColor1: '#FF7675', bgColor2: '#74B9FF', bgOpacity1: '40', bgOpacity2: '20',
        tempColor: '#FDCB6E', textColor: '#FFFFFF', descColor: '#DFE6E9',
      }),
      // As the editor places it: its course list only, the same every day.
      box('4', 'schedule', 40, 230, 300, 380, { courses: [{ time: '08:00', name: '数学' }, { time: '10:00', name: '语文' }, { time: '14:00', name: '英语' }] }),
      box('5', 'schedule', 380, 230, 300, 380, {
        bgColor: '#F0F0F0', title: '高二（3）班 课程表', weekday: '周三', showProgress: true,
        headerBgColor: '#6C5CE7', headerTextColor: '#FFFF00', timeColor: '#0984E3', nameColor: '#2D3436',
        itemBgColor: '#DFE6E9', activeBgColor: '#E17055', activeTextColor: '#000000',
        scheduleData: Object.fromEntries(['mon', 'tue', 'wed', 'thu', 'fri', 'sat', 'sun'].map((day, i) => [day, i % 2 ? [] : [
          { startTime: '08:00', endTime: '08:45', name: '物理 ' + day }, { startTime: '13:00', endTime: '', name: '<i>美术</i>' },
        ]])),
        courses: [{ time: '08:00-08:45', name: '物理 mon' }, { time: '13:00', name: '<i>美术</i>' }],
      }),
      box('6', 'audio', 720, 230, 260, 100, { barCount: 16, fontColor: '#A29BFE', bgColor: '#123456' }),
      box('7', 'media', 720, 360, 220, 160, { mediaType: 'image', mediaPath: picture, fileName: '海边.png' }),
      box('8', 'media', 980, 360, 220, 160, { bgColor: '#000000', glass: true, mediaType: 'video', mediaPath: '/nowhere/片头 #1.mp4', fileName: '片头 #1.mp4' }),
    ],
  };
}

// The view with the figures of the timed components masked, anywhere in their drawing, and
// the time the weather came.
function untimed(view) {
  const each = (v, f) => (typeof v === 'string' ? f(v) : Array.isArray(v) ? v.map((x) => each(x, f))
    : v && typeof v === 'object' ? Object.fromEntries(Object.entries(v).map(([k, x]) => [k, each(x, f)])) : v);
  const idOf = (c) => String(c.id).replace(/^component-/, '');
  const masked = (c) => (TIMED.includes(idOf(c)) ? (text) => text.replace(/\d/g, '#')
    : idOf(c) === WEATHER ? (text) => text.replace(/^(更新于 )?\d\d:\d\d$/, '$1##:##') : (text) => text);
  return { ...view, components: view.components.map((c) => ({ ...c, drawn: each(c.drawn, masked(c)) })) };
}

// Drawn and settled: every component there, the timetables filled, the weather come, pictures
// and videos loaded or given up, the fades done.
const SETTLED = `document.querySelectorAll('#canvas .component').length === 8 &&
  ![...document.querySelectorAll('#canvas .component')].some((b) => b.textContent.includes('加载中')) &&
  document.querySelectorAll('#canvas .weather-temp').length === 1 && !document.querySelector('.weather-loading') &&
  [...document.querySelectorAll('.media img')].every((i) => i.complete) &&
  [...document.querySelectorAll('.media video')].every((v) => v.error || v.readyState >= 1) &&
  document.getAnimations().every((a) => a.playState !== 'running' || a.effect.getComputedTiming().endTime === Infinity)`;

async function playerView(wallpaperPage) {
  const player = wallpaperPage.frame('#wallpaper-iframe');
  await player.waitFor(`location.pathname === "/custom/player.html" && ${SETTLED}`, { timeout: 60000 });
  return untimed(await player.evaluate(seenCustomWallpaper));
}

// The library in the control window: the one shown, else opened from its card.
async function theLibrary(control) {
  const shown = await control.evaluate(() => {
    const frame = document.getElementById('page-iframe');
    return frame !== null && frame.style.display !== 'none' && frame.contentWindow.location.pathname === '/custom/custom.html';
  });
  return shown ? control.frame('#page-iframe') : openLibrary(control);
}

async function editorView(control) {
  const framed = await theLibrary(control);
  await cardInPlace(framed, KEY);
  await framed.click(`.wallpaper-card[data-key="${KEY}"] .edit-btn`);
  await framed.waitFor(`location.pathname === "/custom/editor.html" && ${SETTLED}`, { timeout: 60000 });
  const seen = untimed(await framed.evaluate(seenCustomWallpaper));
  await new Promise((r) => setTimeout(r, 400)); // the course dialogs it opened have faded out
  return { framed, seen };
}

// Applies the wallpaper from the library (its frame) as a click on its card does.
async function applyFromLibrary(framed, wallpaperPage) {
  await cardInPlace(framed, KEY);
  // The player's document before: the one applied next replaces it.
  await wallpaperPage.frame('#wallpaper-iframe').evaluate(() => { window.beforeApply = true; return true; }).catch(() => null);
  await framed.click(`.wallpaper-card[data-key="${KEY}"] h3`);
  await wallpaperPage.frame('#wallpaper-iframe').waitFor('location.pathname === "/custom/player.html" && window.beforeApply !== true', { timeout: 30000 });
}

function sameView(actual, expected, what) {
  expected.components.forEach((c, i) => assert.deepEqual(actual.components[i], c, `${what}: component ${c.id}`));
  assert.deepEqual(actual, expected, what);
}

test('every kind through the editor, the library and a restart shows the same in the player and the editor', { timeout: 300000 }, async () => {
  const service = await startWeatherService();
  const home = homeWithConfig('velmora-restart-trip-', {
    version: '1.0.0', theme: 'dark', wallpaper_type: 'clock', wallpaper_url: null, components: [],
    background: { type_: 'color', value: '#1A1A1D' }, startup_behavior: 'show_control',
  });
  pointAtWeather(home, service);
  const picture = path.join(home, '图片', '海边.png');
  fs.mkdirSync(path.dirname(picture));
  fs.copyFileSync(path.join(__dirname, '../../../../frontend/logo.png'), picture);
  const start = async () => {
    const app = await launch({ home });
    const wallpaperPage = await app.page('velmora://localhost/wallpaper/index.html');
    const control = await app.page('velmora://localhost/control/index.html');
    await control.waitFor('document.readyState === "complete"');
    return { app, wallpaperPage, control };
  };
  let { app, wallpaperPage, control } = await start();
  try {
    const library = await openLibrary(control);
    await keepWallpaper(library, KEY, VelmoraExporter.serialize(wallpaper(picture)), { projectName: NAME, hasMedia: true });
    await library.evaluate(async () => (await import(new URL('/custom/js/library/cards.js', location.href).href)).refreshCacheList());
    await applyFromLibrary(library, wallpaperPage);
    await until(() => (readConfig(home) || {}).wallpaper_type === 'custom', 'the custom wallpaper in config.json', 20000);
    const player0 = await playerView(wallpaperPage);
    assert.equal(player0.empty, null, 'the wallpaper is drawn');
    const courses = JSON.stringify(player0.components[3].drawn);
    for (const name of ['数学', '语文', '英语']) assert.ok(courses.includes(name), `today's timetable shows ${name}`);

    // Opened in the editor and saved with no change, then applied again.
    const { framed, seen: editor0 } = await editorView(control);
    assert.equal(editor0.title, NAME);
    await framed.click('#saveBtn');
    await framed.waitFor('document.querySelector(".toast") && document.querySelector(".toast").textContent === "项目已更新"');
    await framed.click('#backBtn');
    await control.waitFor('document.getElementById("page-iframe").style.display === "none"', { timeout: 15000 });
    await applyFromLibrary(await theLibrary(control), wallpaperPage);
    sameView(await playerView(wallpaperPage), player0, 'the player after a save with no change');
    sameView((await editorView(control)).seen, editor0, 'the editor after a save with no change');
    // Its own exit: what the pages stored is written by then.
    await app.stop({ graceful: true });

    // Started again: the player shows it at once, the editor as before.
    ({ app, wallpaperPage, control } = await start());
    sameView(await playerView(wallpaperPage), player0, 'the player after a restart');
    sameView((await editorView(control)).seen, editor0, 'the editor after a restart');
  } finally {
    await app.stop();
    service.close();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

'use strict';
// A custom wallpaper keeps what its maker made: opened in the editor and saved with no change,
// or exported and imported again, the player draws it as before and the editor shows the same
// components, panels and course tables, for every component kind and every field its panel
// shows. Each page is looked at in a context of its own at the same stopped moment (a
// Wednesday, so that a timetable kept only for Monday shows), so the two views must be equal.
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { until } = require('../support/browser');
const { PageApi } = require('../support/page-api');
const { withWeatherEnv } = require('../support/weather-service');
const { appConfig } = require('../support/records');
const { component, wallpaperFile, cacheRecord, openCache, readCache, showPlayer, cacheQuery } = require('../support/custom-wallpapers');
const { openEditor, dragKind } = require('../support/custom-editor');
const { seenCustomWallpaper } = require('../support/custom-snapshots');
const { VelmoraParser } = require('../../../frontend/custom/velmora-file.js');

let env;
let weather;
withWeatherEnv((started) => ({ env, weather } = started));

const AT = new Date('2026-05-06T10:30:00Z'); // a Wednesday; the stopped clock stands 10 s later
const KEY = 'wallpaper_1777000000000';
const NAME = '往返 · 周三';
const VIEWPORT = { width: 1920, height: 1080 };
const options = (over = {}) => ({ clock: AT, viewport: VIEWPORT, settings: { weather_service: weather.base, weather_key: 'test-key' }, ...over });
const bytesOf = (record) => Buffer.from(record.buffer);

// The timers that draw after placing have run (weather, timetable, media, audio bars), the
// weather has come, every picture or video has loaded or given way to its placeholder, and
// the fades of what was drawn (they run on the engine's own time) are over.
async function settle(page) {
  await page.clock.runFor(600);
  await page.waitForFunction(() => !document.querySelector('.weather-loading') &&
    [...document.querySelectorAll('.media img')].every((i) => i.complete) &&
    [...document.querySelectorAll('.media video')].every((v) => v.error || v.readyState >= 1) &&
    document.getAnimations().every((a) => a.playState !== 'running' || a.effect.getComputedTiming().endTime === Infinity));
}

async function playerView(bytes) {
  const { page, context } = await openCache(env, [{ key: KEY, record: cacheRecord(KEY, bytes) }], options());
  await showPlayer(page, env.origin, cacheQuery(KEY));
  await settle(page);
  const seen = await page.evaluate(seenCustomWallpaper);
  await context.close();
  return seen;
}

// The editor on a kept wallpaper, in the theme the wallpaper was made in (the editor writes
// the theme it shows); answers the export's save dialog and keeps what is written.
async function editorOn(bytes, count) {
  const written = [];
  const { theme } = VelmoraParser.parse(bytes).metadata;
  const opened = await openEditor(env, options({
    edit: KEY,
    records: [{ key: KEY, record: cacheRecord(KEY, bytes, { projectName: NAME }) }],
    answers: {
      get_config: appConfig({ theme }),
      'dialog.save': (args) => 'C:\\导出\\' + args.defaultPath,
      'fs.write_file': (args) => void written.push(args),
    },
  }));
  await opened.page.waitForFunction((n) => document.querySelectorAll('#canvas .component').length === n, count);
  await settle(opened.page);
  return { ...opened, written };
}

// The editor as its user sees it; the course dialogs it opened have faded out after.
async function editorView(page) {
  const seen = await page.evaluate(seenCustomWallpaper);
  await page.clock.runFor(400);
  return seen;
}

const toastSays = (page, text) => page.waitForFunction((t) => {
  const toast = document.querySelector('.toast');
  return toast && toast.textContent === t;
}, text);

// Imports a file through the library's chooser, the program's open dialog; the new record.
async function imported(bytes, fileName) {
  const { page, context, dialogs } = await openCache(env, [], options({
    answers: {
      get_config: appConfig(), save_config: null,
      'dialog.open': () => 'C:\\导出\\' + fileName,
      'fs.read_file': ({ path }) => (path === 'C:\\导出\\' + fileName ? bytes.toString('base64') : PageApi.reject('not granted')),
    },
  }));
  await page.goto(env.origin + '/custom/custom.html');
  await page.clock.runFor(1000);
  await page.click('#importCard');
  await page.click('#localImportBtn');
  await until(() => dialogs.length > 0, 'the import');
  const records = Object.values(await readCache(page));
  const card = await page.textContent('.wallpaper-card h3');
  await context.close();
  return { dialogs, records, card };
}

// Two views alike, component by component (named by its case) and then as a whole.
function sameView(actual, expected, what, names) {
  expected.components.forEach((c, i) => {
    assert.deepEqual(actual.components[i], c, what + ': ' + (names[i] || c.id));
  });
  assert.deepEqual(actual, expected, what);
}

// Every view of the round trip against the first: the editor's save with no change, an
// export imported again, and the editor opened once more on what it saved.
async function roundTrip(bytes0, names = []) {
  const count = VelmoraParser.parse(bytes0).metadata.components.length;
  const player0 = await playerView(bytes0);
  assert.equal(player0.empty, null, 'the wallpaper is drawn');
  assert.equal(player0.components.length, count);

  const editor = await editorOn(bytes0, count);
  const editor0 = await editorView(editor.page);
  await editor.page.click('#saveBtn');
  await toastSays(editor.page, '项目已更新');
  const saved = bytesOf((await readCache(editor.page))[KEY]);
  await editor.page.clock.runFor(2500);
  await editor.page.click('#exportBtn');
  await until(() => editor.written.length === 1, 'the export');
  const exported = Buffer.from(editor.written[0].data, 'base64');
  await editor.context.close();

  // Saved with no change.
  sameView(await playerView(saved), player0, 'the player after a save with no change', names);
  const again = await editorOn(saved, count);
  sameView(await editorView(again.page), editor0, 'the editor after a save with no change', names);
  await again.context.close();

  // Exported and imported.
  const { dialogs, records, card } = await imported(exported, NAME + '.velmora');
  assert.deepEqual(dialogs.map((d) => d.message), ['「' + NAME + '」导入成功！']);
  assert.equal(card, NAME);
  assert.equal(records.length, 1);
  const back = bytesOf(records[0]);
  assert.deepEqual(back, exported, 'the import keeps the file as it is');
  sameView(await playerView(back), player0, 'the player after export and import', names);
  const reopened = await editorOn(back, count);
  sameView(await editorView(reopened.page), editor0, 'the editor after export and import', names);
  await reopened.context.close();
  return { player0, editor0 };
}

// Laid out in rows across the canvas, each in its own place.
function laidOut(cases) {
  let x = 20;
  let y = 20;
  let rowHeight = 0;
  return cases.map(([name, type, fields], i) => {
    const c = component(type, { id: String(i + 1), ...fields });
    if (x + c.width > VIEWPORT.width - 20) {
      x = 20;
      y += rowHeight + 20;
      rowHeight = 0;
    }
    Object.assign(c, { x, y });
    x += c.width + 20;
    rowHeight = Math.max(rowHeight, c.height);
    return { name, record: c };
  });
}

const WEEK = {
  mon: [{ startTime: '08:00', endTime: '08:45', name: '高等数学（线性代数与解析几何）' }, { startTime: '10:00', endTime: '', name: '语文' }],
  tue: [{ startTime: '09:00', endTime: '10:00', name: '<b>化学</b>' }],
  wed: [{ startTime: '14:00', endTime: '15:30', name: '英语' }, { startTime: '10:00', endTime: '11:00', name: '物理' }, { startTime: '08:00', endTime: '09:00', name: '体育' }],
  thu: [], fri: [{ startTime: '13:00', endTime: '14:00', name: '美术' }], sat: [], sun: [],
};
const EMPTY_WEEK = { mon: [], tue: [], wed: [], thu: [], fri: [], sat: [], sun: [] };
const PLACED_ROWS = [{ time: '08:00', name: '数学' }, { time: '10:00', name: '语文' }, { time: '14:00', name: '英语' }];

// Every kind as the editor writes it when placed, and with every field its panel shows set.
const CASES = laidOut([
  ['clock, as placed', 'clock', {}],
  ['clock, every field', 'clock', { fontSize: '120', fontColor: '#FF7675', bgColor: '#102030', glass: true, width: 420, height: 140 }],
  ['countdown, as placed', 'countdown', { targetTime: '2026-05-07T10:30:00.000Z' }],
  ['countdown, every field', 'countdown', { targetTime: '2026-08-12T10:00:00.000Z', eventName: '出发 <b>旅行</b>', showDays: true, fontSize: '28', fontColor: '#00FF88', bgColor: '#000000' }],
  ['countdown, no target', 'countdown', { targetTime: null, eventName: '待定' }],
  ['countdown, target passed', 'countdown', { targetTime: '2026-01-01T00:00:00.000Z', showDays: true }],
  ['weather, as placed', 'weather', {}],
  ['weather, every colour', 'weather', { width: 420, height: 220, bgColor1: '#FF7675', bgColor2: '#74B9FF', bgOpacity1: '100', bgOpacity2: '0', tempColor: '#FDCB6E', textColor: '#FFFFFF', descColor: '#DFE6E9', glass: true }],
  ['schedule, as placed', 'schedule', { courses: PLACED_ROWS }],
  ['schedule, a week of courses and every colour', 'schedule', {
    title: '高二（3）班 课程表', weekday: '周三', showProgress: true, bgColor: '#F0F0F0',
    headerBgColor: '#6C5CE7', headerTextColor: '#FFFF00', timeColor: '#0984E3', nameColor: '#2D3436',
    itemBgColor: '#DFE6E9', activeBgColor: '#E17055', activeTextColor: '#000000',
    scheduleData: WEEK, courses: [{ time: '08:00-09:00', name: '体育' }, { time: '10:00-11:00', name: '物理' }, { time: '14:00-15:30', name: '英语' }],
  }],
  ['schedule, a course table saved empty', 'schedule', { scheduleData: EMPTY_WEEK, courses: [{ time: '--:--', name: '暂无课程' }] }],
  ['schedule, the older course list only', 'schedule', { courses: [{ time: '09:00-09:45', name: '数学' }, { time: '10:00', name: '语文' }] }],
  ['audio, as placed', 'audio', {}],
  ['audio, every field', 'audio', { barCount: 16, fontColor: '#A29BFE', bgColor: '#123456' }],
  ['media, nothing chosen', 'media', {}],
  ['media, a picture by its path', 'media', { mediaType: 'image', mediaPath: 'C:\\Users\\li\\图片\\猫.png', fileName: '猫.png' }],
  ['media, a video by its path', 'media', { mediaType: 'video', mediaPath: '/home/li/视频/片头 #1.mp4', fileName: '片头 #1.mp4', glass: true }],
  ['media, a bare file name', 'media', { mediaType: 'image', mediaPath: 'logo.png', fileName: 'logo.png' }],
]);

describe('custom wallpaper round trip', () => {
  it('every kind and every field its panel shows', { timeout: 240000 }, async () => {
    const bytes0 = wallpaperFile({ theme: 'dark', background: { hasMedia: false, color: '#203040' }, components: CASES.map((c) => c.record), projectName: NAME });
    const { player0, editor0 } = await roundTrip(bytes0, CASES.map((c) => c.name));
    // What the round trip compares is what the maker made: the timetable placed with its
    // three courses shows them on a Wednesday, in the player and in the editor.
    const placed = CASES.findIndex((c) => c.name === 'schedule, as placed');
    const courseNames = (drawn) => JSON.stringify(drawn).match(/数学|语文|英语|今日无课程/g);
    assert.deepEqual(courseNames(player0.components[placed].drawn), ['数学', '语文', '英语']);
    assert.deepEqual(courseNames(editor0.components[placed].drawn), ['数学', '语文', '英语']);
  });

  it('a wallpaper of every kind as the editor first places them', { timeout: 240000 }, async () => {
    const { page, context } = await openEditor(env, options());
    // Clear of the floating panels at either side.
    const PLACES = [['countdown', 400, 20], ['weather', 640, 20], ['schedule', 400, 220], ['audio', 740, 220], ['media', 740, 360]];
    for (const [kind, x, y] of PLACES) await dragKind(page, kind, x, y);
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#canvas .component')].map((b) => b.dataset.kind)),
      ['clock', ...PLACES.map(([kind]) => kind)]);
    await page.click('#saveBtn');
    await page.waitForSelector('#nameDialog.show');
    await page.fill('#projectNameInput', NAME);
    await page.press('#projectNameInput', 'Enter');
    await until(async () => Object.keys(await readCache(page)).length === 1, 'the first save');
    const [made] = Object.values(await readCache(page));
    await context.close();
    await roundTrip(bytesOf(made));
  });

  it('a background picture and a background video by their paths', { timeout: 240000 }, async () => {
    for (const [path, type] of [['C:\\Users\\li\\壁纸\\海边.png', 'image'], ['D:\\视频\\海浪.MP4', 'video']]) {
      const name = path.split('\\').pop();
      await roundTrip(wallpaperFile({
        theme: 'light',
        background: { hasMedia: true, color: '#112233', filePath: path, mediaPath: path, fileName: name, mediaType: type },
        components: [component('clock', { id: '1', x: 100, y: 100 })],
        projectName: NAME,
      }));
    }
  });
});

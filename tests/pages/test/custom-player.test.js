'use strict';
// The custom wallpaper player: a kept wallpaper drawn from the cache database.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startEnv, until } = require('../support/browser');
const { component, wallpaperFile, plainFile, cacheRecord, openCache, showPlayer, cacheQuery } = require('../support/custom-wallpapers');
const { keepsSetSize, scheduleBoxes } = require('../support/layout-boxes');
const { SCHEDULE_SIZES, SCHEDULE_THURSDAY, SCHEDULE_DAY } = require('../support/layout-cases');

let env;
before(async () => {
  env = await startEnv();
});
after(() => env.close());

const KEY = 'wallpaper_1777888800000';
// The harness's stopped clock stands 10 s after the time it is given.
const at = (iso) => new Date(new Date(iso).getTime() - 10000);

const entry = (key, meta) => ({ key, record: cacheRecord(key, Buffer.isBuffer(meta) ? meta : wallpaperFile(meta)) });

// One context for a whole table: every case's file under its own key.
async function play(meta, options = {}) {
  const opened = await openCache(env, [entry(KEY, meta)], options);
  await showPlayer(opened.page, env.origin, cacheQuery(KEY));
  return opened;
}

const emptyText = (page) => page.evaluate(() => (document.getElementById('emptyState').classList.contains('hidden') ? null : document.getElementById('emptyText').textContent));

describe('custom wallpaper player', () => {
  const EMPTY = [
    { name: 'no source', query: '', text: '请从自定义壁纸页面选择壁纸' },
    { name: 'another source', query: '?source=file&key=' + KEY, text: '请从自定义壁纸页面选择壁纸' },
    { name: 'a key that names no record', query: cacheQuery('wallpaper_1'), text: '没有找到缓存的壁纸' },
    { name: 'a record that is not a wallpaper file', query: cacheQuery('wallpaper_2'), text: '加载壁纸失败: 无效的 Velmora 文件格式' },
    { name: 'a record without a buffer', query: cacheQuery('wallpaper_3'), text: '没有找到缓存的壁纸' },
    { name: 'a file whose metadata is no JSON', query: cacheQuery('wallpaper_4'), text: '加载壁纸失败: 壁纸文件已损坏，无法读取' },
  ];
  it('empty states, and a media file that does not load', async () => {
    const { page, context } = await openCache(env, [
      entry(KEY, { components: [component('media', { mediaType: 'image', mediaPath: '/nowhere/gone.png', fileName: 'gone.png' })] }),
      entry('wallpaper_2', Buffer.from('VLM9 not a file')),
      { key: 'wallpaper_3', record: { projectName: 'x', savedAt: '2026-05-04T09:00:00.000Z' } },
      entry('wallpaper_4', plainFile('{"components": [')),
    ], { desktop: false });
    for (const c of EMPTY) {
      await showPlayer(page, env.origin, c.query);
      assert.equal(await emptyText(page), c.text, c.name);
      assert.equal(await page.locator('.component').count(), 0, c.name);
    }
    await showPlayer(page, env.origin, cacheQuery(KEY));
    await page.waitForSelector('.media-placeholder');
    assert.equal(await page.textContent('.media-placeholder'), 'gone.png');
    await context.close();
  });

  it('draws every kind where the file places it, and runs the timers', async () => {
    const meta = {
      theme: 'dark',
      background: { hasMedia: false, color: '#203040' },
      components: [
        component('clock', { id: '1', x: 10, y: 20, width: 400, fontSize: '60', fontColor: '#FF0000', glass: true, bgColor: '#000000' }),
        component('countdown', { id: '2', x: 300, y: 20, targetTime: '2026-08-12T10:00:00.000Z', showDays: true, eventName: '出发' }),
        component('countdown', { id: '3', x: 300, y: 150, targetTime: '2026-08-12T10:00:00.000Z', showDays: 'true' }),
        component('countdown', { id: '4', x: 300, y: 300, targetTime: '2026-08-12T10:00:00.000Z' }),
        component('countdown', { id: '5', x: 300, y: 450, targetTime: null }),
        component('audio', { id: '6', x: 600, y: 20, barCount: 12, fontColor: '#00FF00', bgColor: '#123456' }),
        component('media', { id: '7', x: 600, y: 200, mediaType: 'image', mediaPath: 'C:\\图片\\a.png', fileName: 'a.png' }),
      ],
    };
    const { page, context } = await play(meta, { clock: at('2026-05-04T10:00:00Z'), recordSources: true });
    assert.equal(await emptyText(page), null);
    const shown = await page.evaluate(() => {
      const box = (id) => document.querySelector(`.component[data-id="${id}"]`);
      const rect = (id) => {
        const r = box(id).getBoundingClientRect();
        return [r.left, r.top, r.width, r.height];
      };
      const content = (id) => getComputedStyle(box(id).firstChild);
      return {
        theme: document.documentElement.getAttribute('data-theme'),
        canvas: getComputedStyle(document.getElementById('canvas')).backgroundColor,
        clockRect: rect('1'),
        clockText: box('1').textContent,
        clockColour: getComputedStyle(box('1').querySelector('.clock-value')).color,
        glass: [content('1').backgroundColor, content('1').backdropFilter],
        withDays: box('2').querySelector('.countdown-value').textContent,
        label: box('2').querySelector('.countdown-label').textContent,
        daysAsText: box('3').querySelector('.countdown-value').textContent,
        hours: box('4').querySelector('.countdown-value').textContent,
        defaultLabel: box('4').querySelector('.countdown-label').textContent,
        invalid: box('5').querySelector('.countdown-value').textContent,
        bars: box('6').querySelectorAll('.audio-bar').length,
        barColour: getComputedStyle(box('6').querySelector('.audio-bar')).backgroundColor,
        audioBg: content('6').backgroundColor,
        // asset:// does not load here: the address the image was given.
        image: window.__mediaSources[0],
      };
    });
    assert.deepEqual(shown, {
      theme: 'dark',
      canvas: 'rgb(32, 48, 64)',
      clockRect: [10, 20, 400, 80],
      clockText: '10:00:00',
      clockColour: 'rgb(255, 0, 0)',
      glass: ['rgba(0, 0, 0, 0.3)', 'blur(10px)'],
      withDays: '100:00:00:00',
      label: '出发',
      daysAsText: '100:00:00:00',
      hours: '2400:00:00',
      defaultLabel: '倒计时',
      invalid: '时间无效',
      bars: 12,
      barColour: 'rgb(0, 255, 0)',
      audioBg: 'rgb(18, 52, 86)',
      image: 'asset://localhost/' + encodeURIComponent('C:\\图片\\a.png'),
    });
    // 60 px where the box holds "10:00:00" at 60 px with the fonts at hand, else smaller and whole.
    const clockSize = await page.evaluate(keepsSetSize, ['.component[data-id="1"] .clock-value', '.component', 60]);
    assert.ok(clockSize.keeps, JSON.stringify(clockSize));
    await page.clock.runFor(2000);
    assert.equal(await page.textContent('.component[data-id="1"]'), '10:00:02');
    assert.equal(await page.textContent('.component[data-id="4"] .countdown-value'), '2399:59:58');
    const before = await page.evaluate(() => [...document.querySelectorAll('.audio-bar')].map((b) => b.style.height).join());
    await page.clock.runFor(1000);
    assert.notEqual(await page.evaluate(() => [...document.querySelectorAll('.audio-bar')].map((b) => b.style.height).join()), before, 'the bars move');
    await context.close();
  });

  it('shows a hostile file safely', async () => {
    const markup = '<img src=x onerror="window.hacked=1">';
    const meta = {
      components: [
        component('audio', { id: '1', barCount: 100000 }),
        component('clock', { id: '1', x: 300, fontColor: 'url(http://127.0.0.1:9/x.png)', bgColor: 'red;background-image:url(http://127.0.0.1:9/y.png)' }),
        component('countdown', { id: '3', y: 200, eventName: markup, targetTime: 'x' }),
        component('media', { id: '4', y: 400, mediaType: 'image', mediaPath: '\\\\server\\share\\a.png', fileName: markup }),
        component('schedule', { id: '5', x: 600, title: markup, courses: [{ time: '08:00', name: markup }] }),
      ],
    };
    const { page, context } = await play(meta);
    const shown = await page.evaluate(() => ({
      bars: document.querySelectorAll('.audio-bar').length,
      clockColour: getComputedStyle(document.querySelector('.clock-value')).color,
      clockBg: getComputedStyle(document.querySelectorAll('.component-content')[1]).backgroundImage,
      label: document.querySelector('.countdown-label').textContent,
      mediaText: document.querySelector('.media-placeholder').textContent,
      images: document.querySelectorAll('img').length,
      title: document.querySelector('.schedule-title').textContent,
      ids: [...document.querySelectorAll('.component')].map((b) => b.dataset.id),
      hacked: window.hacked,
    }));
    assert.deepEqual(shown, {
      bars: 16,
      clockColour: 'rgb(255, 255, 255)',
      clockBg: 'none',
      label: markup,
      mediaText: markup,
      images: 0,
      title: markup,
      ids: ['1', '6', '3', '4', '5'],
      hacked: undefined,
    });
    await context.close();
  });

  // A file's paths are paths: one that holds an address of any scheme (the reader drops
  // it) loads nothing, neither from the network nor as a script; its placeholder shows.
  it('paths that are addresses of any scheme load nothing', async () => {
    const ADDRESSES = [
      'javascript:parent.eval("window.__VELMORA__.core.invoke(\'exit_app\')")//a.png',
      'https://outside.example/a.png',
      'data:image/png;base64,iVBORw0KGgo=',
      'blob:https://outside.example/0b1c',
      ' JavaScript:alert(1)//a.mp4',
    ];
    const meta = {
      background: { hasMedia: true, mediaPath: 'https://outside.example/bg.mp4', mediaType: 'video' },
      components: ADDRESSES.map((mediaPath, i) => component('media', { id: String(i), y: i * 100, mediaType: i % 2 ? 'video' : 'image', mediaPath })),
    };
    const { page, api, context } = await play(meta, { recordSources: true });
    await page.waitForTimeout(300);
    assert.deepEqual(await page.evaluate(() => ({
      sources: window.__mediaSources,
      placeholders: document.querySelectorAll('.media-placeholder').length,
      background: getComputedStyle(document.getElementById('canvas')).backgroundImage,
      video: document.querySelectorAll('video').length,
    })), { sources: [], placeholders: ADDRESSES.length, background: 'none', video: 0 });
    assert.deepEqual(api.commands().map((c) => c.name), []);
    await context.close();
  });

  const BACKGROUNDS = [
    {
      name: 'a video path plays behind the components',
      background: { hasMedia: true, color: '#FF0000', mediaPath: 'D:\\v\\海.MP4', filePath: 'D:\\v\\other.mp4', fileName: '海.MP4', mediaType: 'video' },
      expect: { video: 'asset://localhost/' + encodeURIComponent('D:\\v\\海.MP4'), image: 'none', colour: 'rgb(255, 255, 255)' },
    },
    {
      name: 'an image path covers the canvas',
      background: { hasMedia: true, color: '#FF0000', filePath: '/home/li/bg.jpg', fileName: 'bg.jpg', mediaType: 'image' },
      expect: { video: null, image: 'url("asset://localhost/%2Fhome%2Fli%2Fbg.jpg")', colour: 'rgb(255, 255, 255)' },
    },
    {
      name: 'media without a path leaves the theme colour, not the file colour',
      background: { hasMedia: true, color: '#FF0000' },
      expect: { video: null, image: 'none', colour: 'rgb(255, 255, 255)' },
    },
    {
      name: 'a network share is not loaded',
      background: { hasMedia: true, color: '#FF0000', mediaPath: '\\\\nas\\v.mp4', fileName: 'v.mp4', mediaType: 'video' },
      expect: { video: null, image: 'none', colour: 'rgb(255, 255, 255)' },
    },
    {
      name: 'without media the file colour',
      background: { hasMedia: false, color: '#FF0000', mediaPath: 'C:\\a.png' },
      expect: { video: null, image: 'none', colour: 'rgb(255, 0, 0)' },
    },
  ];
  it('backgrounds', async () => {
    const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');
    const meta = Buffer.from(JSON.stringify({ version: 1, background: { hasMedia: true, mediaType: 'image/png' }, components: [] }));
    const head = Buffer.alloc(10);
    head.write('VLM1');
    head.writeUInt16LE(1, 4);
    head.writeUInt32LE(meta.length, 6);
    const len = Buffer.alloc(4);
    len.writeUInt32LE(png.length);
    const firstForm = Buffer.concat([head, meta, len, png]);
    const { page, context } = await openCache(env, [
      ...BACKGROUNDS.map((c, i) => entry('wallpaper_' + i, { background: c.background, components: [component('clock')] })),
      entry('wallpaper_v1', firstForm),
    ]);
    const shownBackground = () => page.evaluate(() => {
      const canvas = getComputedStyle(document.getElementById('canvas'));
      const video = document.getElementById('backgroundVideo');
      return { video: video && video.getAttribute('src'), image: canvas.backgroundImage, colour: canvas.backgroundColor };
    });
    for (const [i, c] of BACKGROUNDS.entries()) {
      await showPlayer(page, env.origin, cacheQuery('wallpaper_' + i));
      assert.deepEqual(await shownBackground(), c.expect, c.name);
    }
    // The first form carries its picture inside.
    await showPlayer(page, env.origin, cacheQuery('wallpaper_v1'));
    assert.match((await shownBackground()).image, /^url\("blob:/);
    await context.close();
  });

  const monday = (h, m, s = 0) => new Date(Date.UTC(2026, 4, 4, h, m, s));
  const rows = (page) => page.evaluate(() => [...document.querySelectorAll('.schedule-row')].map((r) => ({
    text: r.querySelector('.course-time').textContent + ' ' + r.querySelector('.course-name').textContent,
    state: ['active', 'completed', 'upcoming'].find((s) => r.classList.contains(s)) || '',
    progress: r.querySelector('.course-progress-fill') ? r.querySelector('.course-progress-fill').style.width : null,
    bg: r.style.background,
  })));
  const schedule = (over) => ({ components: [component('schedule', { id: '1', ...over })] });
  // 2026-05-04 is a Monday.
  const SCHEDULES = [
    {
      name: 'a course without an end is active for 45 minutes',
      meta: schedule({ scheduleData: { mon: [{ startTime: '09:00', endTime: '', name: '数学' }] } }),
      times: [
        [monday(8, 59), [{ text: '09:00 数学', state: 'upcoming', progress: null, bg: 'rgb(248, 249, 250)' }]],
        [monday(9, 44, 59), [{ text: '09:00 数学', state: 'active', progress: null, bg: 'rgb(78, 205, 196)' }]],
        [monday(9, 45), [{ text: '09:00 数学', state: 'completed', progress: null, bg: 'rgb(248, 249, 250)' }]],
      ],
    },
    {
      name: 'progress bars follow the seconds',
      meta: schedule({ showProgress: true, scheduleData: { mon: [{ startTime: '11:00', endTime: '12:00', name: '英语' }, { startTime: '10:00', endTime: '11:00', name: '语文' }] } }),
      times: [[monday(10, 30, 30), [
        { text: '10:00-11:00 语文', state: 'active', progress: '50.8333%', bg: 'rgb(78, 205, 196)' },
        { text: '11:00-12:00 英语', state: 'upcoming', progress: '0%', bg: 'rgb(248, 249, 250)' },
      ]]],
    },
    {
      name: 'an empty day in the table says so even with the older list filled',
      meta: schedule({ scheduleData: { mon: [], tue: [{ startTime: '08:00', name: 'x' }] }, courses: [{ time: '08:00', name: '旧' }] }),
      times: [[monday(9, 0), [{ text: '--:-- 今日无课程', state: '', progress: null, bg: 'rgb(248, 249, 250)' }]]],
    },
    {
      name: 'the older list stands for every day',
      meta: schedule({ courses: [{ time: '14:00', name: '' }, { startTime: '08:00', endTime: '08:30' }] }),
      times: [[monday(8, 10), [
        { text: '08:00-08:30 课程', state: 'active', progress: null, bg: 'rgb(78, 205, 196)' },
        { text: '14:00 课程', state: 'upcoming', progress: null, bg: 'rgb(248, 249, 250)' },
      ]]],
    },
  ];
  it('schedules', async () => {
    const { page, context } = await openCache(env, SCHEDULES.map((c, i) => entry('wallpaper_' + i, c.meta)), { clock: monday(0, 0) });
    for (const [i, c] of SCHEDULES.entries()) {
      for (const [time, expected] of c.times) {
        await page.clock.setSystemTime(time);
        await showPlayer(page, env.origin, cacheQuery('wallpaper_' + i));
        assert.equal(await page.textContent('.schedule-row'), '--:--加载中...');
        await page.clock.runFor(150);
        assert.equal(await page.textContent('.schedule-weekday'), '周一');
        assert.deepEqual(await rows(page), expected, `${c.name} at ${time.toISOString()}`);
      }
    }
    await context.close();
  });
});

describe('custom wallpaper player: values keep to their box', () => {
  const NOW = '2026-05-04T10:00:00Z';
  const LONG_EVENT = '距离二〇二八年全国普通高等学校招生统一考试的那一天还有多少时间';
  const later = (days) => new Date(new Date(NOW).getTime() + days * 86400000 + 5 * 3600000 + 43000).toISOString();
  // Each value and label inside its box, and the value's size; boxes placed apart.
  const CASES = [
    { name: 'the default clock', c: component('clock', {}), text: '10:00:00', shrinks: true },
    { name: 'a clock in a box that holds it', c: component('clock', { width: 400 }), text: '10:00:00', font: '48px' },
    { name: 'a countdown with three day digits', c: component('countdown', { targetTime: later(538), showDays: true }), text: '538:05:00:43', shrinks: true },
    { name: 'a countdown with four day digits', c: component('countdown', { targetTime: later(4000), showDays: true }), text: '4000:05:00:43', shrinks: true },
    { name: 'a countdown in a low box', c: component('countdown', { targetTime: later(3), showDays: true, fontSize: '80', width: 600, height: 70 }), text: '03:05:00:43', shrinks: true },
    { name: 'a countdown in a box that holds it', c: component('countdown', { targetTime: later(3), showDays: true, width: 400 }), text: '03:05:00:43', font: '32px' },
    // A long event name keeps to two lines and leaves its value room; the label is never
    // larger than its value as drawn.
    { name: 'a long event name in the smallest box', c: component('countdown', { targetTime: later(538), showDays: true, fontSize: '200', width: 100, height: 60, eventName: LONG_EVENT }), text: '538:05:00:43', shrinks: true },
    { name: 'a long event name in a small box', c: component('countdown', { targetTime: later(538), showDays: true, fontSize: '48', width: 200, height: 100, eventName: LONG_EVENT }), text: '538:05:00:43', shrinks: true },
    { name: 'a value set smaller than its label', c: component('countdown', { targetTime: later(3), fontSize: '12', width: 400, height: 120, eventName: '高考' }), text: '77:00:43', font: '12px' },
  ];

  it('a value too large for its box is drawn smaller, whole, beside its label', async () => {
    const components = CASES.map((k, i) => ({ ...k.c, id: String(i + 1), x: 0, y: i * 150 }));
    const { page, context } = await play({ theme: 'dark', components }, { clock: at(NOW) });
    const measure = () => page.evaluate((count) => Array.from({ length: count }, (_, i) => {
      const box = document.querySelector(`.component[data-id="${i + 1}"]`);
      const b = box.getBoundingClientRect();
      const inside = (node) => {
        const r = node.getBoundingClientRect();
        // Half a pixel either way: a line of glyphs has a fractional width, its scrollWidth a whole one.
        return node.scrollWidth <= Math.ceil(r.width) && r.left >= b.left - 0.5 && r.right <= b.right + 0.5 && r.top >= b.top - 0.5 && r.bottom <= b.bottom + 0.5;
      };
      const value = box.querySelector('.clock-value, .countdown-value');
      const label = box.querySelector('.countdown-label');
      return {
        text: value.textContent, font: getComputedStyle(value).fontSize, inside: inside(value) && (!label || inside(label)),
        labelFont: label ? getComputedStyle(label).fontSize : null, labelHeight: label ? label.getBoundingClientRect().height : 0,
      };
    }), CASES.length);
    const shown = await measure();
    for (const [i, k] of CASES.entries()) {
      assert.equal(shown[i].text, k.text, k.name);
      assert.ok(shown[i].inside, k.name + ': ' + JSON.stringify(shown[i]));
      if (shown[i].labelFont !== null) {
        assert.ok(parseFloat(shown[i].labelFont) <= parseFloat(shown[i].font) + 0.01, k.name + ': the label no larger than its value: ' + JSON.stringify(shown[i]));
        assert.ok(shown[i].labelHeight <= 2.5 * 1.3 * parseFloat(shown[i].labelFont), k.name + ': two lines at most: ' + JSON.stringify(shown[i]));
      }
      if (k.font) {
        // The set size where the box holds it with the fonts at hand, else smaller and whole.
        const size = await page.evaluate(keepsSetSize, [`.component[data-id="${i + 1}"] .clock-value, .component[data-id="${i + 1}"] .countdown-value`, '.component', parseFloat(k.font)]);
        assert.ok(size.keeps, k.name + ': ' + JSON.stringify(size));
      } else {
        assert.ok(parseFloat(shown[i].font) < Number(k.c.fontSize), k.name + ' shrinks: ' + shown[i].font);
      }
    }
    await context.close();
  });

  it('a value that loses a digit grows back to its size', async () => {
    // 100 days and a second: one tick later the days have two digits.
    const target = new Date(new Date(NOW).getTime() + 100 * 86400000 + 1000).toISOString();
    const { page, context } = await play({ components: [component('countdown', { targetTime: target, showDays: true, width: 250 })] }, { clock: at(NOW) });
    const value = async () => ({
      text: await page.textContent('.countdown-value'),
      ...(await page.evaluate(keepsSetSize, ['.countdown-value', '.component', 32])),
    });
    // Three day digits: at 32 px where 250 px hold them with the fonts at hand, else smaller.
    const threeDigits = await value();
    assert.deepEqual([threeDigits.text, threeDigits.keeps], ['100:00:00:01', true], JSON.stringify(threeDigits));
    await page.clock.runFor(2000);
    // A digit less: back at 32 px where the box holds that, and never smaller than before.
    await until(async () => {
      const v = await value();
      return v.text === '99:23:59:59' && v.keeps && v.size >= threeDigits.size;
    }, 'the size back');
    await context.close();
  });
});

describe('custom wallpaper player: a timetable in the smallest and the largest box', () => {
  for (const showProgress of [false, true]) {
    it(`every size keeps its texts whole on one line and a course in sight${showProgress ? ', with progress bars' : ''}`, async () => {
      const components = SCHEDULE_SIZES.map(([width, height], i) => component('schedule', {
        id: String(i + 1), x: 10 + i * 110, y: 10, width, height, showProgress, scheduleData: { thu: SCHEDULE_DAY },
      }));
      components[3].y = 420;
      const { page, context } = await play({ components }, { clock: at(SCHEDULE_THURSDAY + 'Z'), viewport: { width: 1280, height: 1040 } });
      await page.clock.runFor(150);
      const shown = await page.evaluate(scheduleBoxes, '#canvas .component');
      const faults = shown.flatMap((s, i) => s.faults.map((f) => `${SCHEDULE_SIZES[i][2]}: ${f}`));
      assert.deepEqual(faults, []);
      // The smallest boxes show the day's first course: its time where it fits, its name.
      assert.deepEqual(shown[0].texts, ['08:00-09:30', '数学'], JSON.stringify(shown[0]));
      assert.deepEqual(shown[1].texts, ['数学'], JSON.stringify(shown[1]));
      // Its own size and the largest look as they always did, every course in sight.
      for (const s of shown.slice(2)) {
        assert.equal(s.looks, 'component-content schedule');
        assert.deepEqual(s.texts, ['课程表', '周四', '08:00-09:30', '数学', '10:00-11:40', '语文', '14:00-15:30', '英语', '16:00', '物理']);
      }
      const look = await page.evaluate(() => {
        const style = (sel) => getComputedStyle(document.querySelector('.component[data-id="4"] ' + sel));
        return [style('.schedule-header').padding, style('.schedule-list').padding, style('.schedule-row').padding, style('.schedule-title').fontSize, style('.schedule-weekday').fontSize, style('.course-time').fontSize, style('.course-name').fontSize];
      });
      assert.deepEqual(look, ['12px 14px', '10px', '10px 12px', '16px', '14px', '12px', '14px']);
      await context.close();
    });
  }
});

describe('custom wallpaper player: clocks on one tick', () => {
  it('200 clocks and the countdowns change their seconds together, on the wall clock\'s second', async () => {
    const clocks = Array.from({ length: 200 }, (_, i) => component('clock', { id: String(i + 1), x: (i % 20) * 96, y: Math.floor(i / 20) * 40, width: 96, height: 40, fontSize: '16' }));
    const countdowns = ['2026-05-06T12:00:00.000Z', '2026-06-01T00:00:00.000Z'].map((targetTime, i) =>
      component('countdown', { id: 'c' + i, x: i * 300, y: 420, targetTime, showDays: i === 1 }));
    // Loaded 300 ms past a whole second: a timer counted from the load would change there.
    const { page, context } = await play({ components: [...clocks, ...countdowns] }, { clock: at('2026-05-06T10:30:00.300Z') });
    await page.evaluate(() => {
      window.__changes = [];
      const values = [...document.querySelectorAll('.clock-value, .countdown-value')];
      new MutationObserver((records) => {
        const changed = new Set(records.map((r) => r.target));
        window.__changes.push({ at: Date.now(), changed: values.filter((v) => changed.has(v)).length, texts: [...new Set(values.map((v) => v.textContent))] });
      }).observe(document.getElementById('canvas'), { subtree: true, childList: true, characterData: true });
    });
    await page.clock.runFor(3000);
    const changes = await page.evaluate(() => window.__changes);
    assert.deepEqual(changes, [1, 2, 3].map((s) => ({
      at: Date.parse(`2026-05-06T10:30:0${s}.000Z`),
      changed: 202,
      texts: [`10:30:0${s}`, `01:29:${60 - s}`, `25:13:29:${60 - s}`],
    })));
    await context.close();
  });
});

'use strict';
// The custom wallpaper editor's workspace and component kinds: placing, selecting, moving,
// resizing and deleting components, the property panel, the kinds' own settings and timers,
// and what a wallpaper file becomes when it is loaded for editing.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startEnv, until } = require('../support/browser');
const { PageApi } = require('../support/page-api');
const { appConfig } = require('../support/records');
const { component, wallpaperFile, plainFile, cacheRecord } = require('../support/custom-wallpapers');
const { keepsSetSize, scheduleBoxes } = require('../support/layout-boxes');
const { SCHEDULE_SIZES } = require('../support/layout-cases');
const { openEditor, dragKind, dragBy, field, setField, refitted } = require('../support/custom-editor');

let env;
before(async () => {
  env = await startEnv();
});
after(() => env.close());

const boxes = (page) => page.evaluate(() => [...document.querySelectorAll('#canvas .component')].map((b) => {
  const c = document.getElementById('canvas').getBoundingClientRect();
  const r = b.getBoundingClientRect();
  return { id: b.id, kind: b.dataset.kind, x: r.left - c.left, y: r.top - c.top, width: r.width, height: r.height };
}));
const collected = (page) => page.evaluate(async () => (await import('/custom/js/editor/wallpaper-record.js')).collectWallpaper());
// The first clock lies partly under the library panel: a press on its right end.
const CLOCK_END = { position: { x: 185, y: 20 } };
const alerts = (dialogs) => dialogs.filter((d) => d.type === 'alert').map((d) => d.message);

describe('custom wallpaper editor: workspace', () => {
  it('starts with a clock and places every kind by dragging, each at its default size', async () => {
    const { page, api, context } = await openEditor(env);
    const KINDS = [['weather', 400, 20, 220, 140], ['countdown', 650, 20, 200, 100], ['schedule', 400, 200, 300, 400], ['audio', 720, 200, 200, 100], ['media', 720, 320, 300, 200]];
    for (const [kind, x, y] of KINDS) await dragKind(page, kind, x, y);
    assert.deepEqual(await boxes(page), [
      { id: 'component-1', kind: 'clock', x: 100, y: 100, width: 200, height: 80 },
      ...KINDS.map(([kind, x, y, width, height], i) => ({ id: 'component-' + (i + 2), kind, x, y, width, height })),
    ]);
    assert.equal(await page.locator('.component.selected').getAttribute('id'), 'component-6', 'the new one is selected');
    assert.equal(await page.evaluate(() => document.getElementById('canvas').getBoundingClientRect().top), 56);
    assert.deepEqual(api.commands().map((c) => c.name), ['get_config', 'get_config']);
    await context.close();
  });

  it('a short drag, a drop on a component and a drop off the canvas create nothing', async () => {
    const { page, context } = await openEditor(env);
    await dragKind(page, 'clock', 150, 120); // on the first clock
    const item = await page.locator('.library-item[data-kind="audio"]').boundingBox();
    await dragBy(page, { x: item.x + 20, y: item.y + 20 }, 4, 5); // a press, not a drag
    await dragKind(page, 'audio', 60, 100); // released over the library panel
    assert.equal(await page.locator('#canvas .component').count(), 1);
    assert.equal(await page.isVisible('#componentModal'), false, 'the audio item has no introduction');
    await context.close();
  });

  it('a click on an item introduces it; "放置到画布" places it in the middle', async () => {
    const { page, context } = await openEditor(env);
    await page.click('.library-item[data-kind="countdown"]');
    assert.deepEqual(await page.evaluate(() => [document.getElementById('introName').textContent, document.getElementById('introDesc').textContent]),
      ['倒计时组件', '设置目标时间进行倒计时，精确到秒，适合重要时刻提醒。']);
    await page.click('#introPlace');
    const canvas = await page.evaluate(() => [document.getElementById('canvas').clientWidth, document.getElementById('canvas').clientHeight]);
    const placed = (await boxes(page))[1];
    assert.deepEqual([placed.kind, placed.x, placed.y], ['countdown', canvas[0] / 2 - 50, canvas[1] / 2 - 50]);
    await context.close();
  });

  it('moves, resizes and sizes through the panel without bounds but with minimums', async () => {
    const { page, context } = await openEditor(env);
    const box = await page.locator('#component-1').boundingBox();
    await dragBy(page, { x: box.x + 180, y: box.y + 30 }, 57, -33);
    assert.deepEqual(await page.evaluate(() => [document.querySelectorAll('#propertyBody input')[0].value, document.querySelectorAll('#propertyBody input')[1].value]), ['157', '67']);
    const corner = await page.locator('#component-1 .resize-handle.corner').boundingBox();
    await dragBy(page, { x: corner.x + 6, y: corner.y + 6 }, -500, -500);
    assert.deepEqual((await boxes(page))[0], { id: 'component-1', kind: 'clock', x: 157, y: 67, width: 100, height: 60 });
    await setField(page, '宽度', 1000);
    await setField(page, '高度', 'abc');
    await setField(page, '位置 X', -40);
    assert.deepEqual((await boxes(page))[0], { id: 'component-1', kind: 'clock', x: -40, y: 67, width: 1000, height: 60 });
    assert.match(await page.textContent('#propertyBody'), /宽度 \(1000px\)高度 \(60px\)/);
    await context.close();
  });

  it('selects with a press, clears on the bare canvas, and the glass look follows the colour', async () => {
    const { page, context } = await openEditor(env);
    await page.mouse.click(700, 600);
    assert.equal(await page.textContent('#propertyBody'), '选择一个组件以编辑属性');
    await page.click('#component-1', CLOCK_END);
    await setField(page, '背景', '#102030');
    await page.locator('#propertyBody label.switch', { hasText: '液态玻璃' }).locator('input').check();
    const look = () => page.evaluate(() => {
      const s = getComputedStyle(document.querySelector('#component-1 .component-content'));
      return [s.backgroundColor, s.backdropFilter, s.borderTopColor, s.boxShadow];
    });
    assert.deepEqual(await look(), ['rgba(16, 32, 48, 0.3)', 'blur(10px)', 'rgba(255, 255, 255, 0.2)', 'rgba(0, 0, 0, 0.1) 0px 4px 30px 0px']);
    await page.click('#propertyBody button[title="透明背景"]');
    assert.equal((await look())[0], 'rgba(255, 255, 255, 0.1)');
    await page.locator('#propertyBody label.switch', { hasText: '液态玻璃' }).locator('input').uncheck();
    assert.deepEqual((await look()).slice(0, 2), ['rgba(0, 0, 0, 0)', 'none']);
    const [c] = (await collected(page)).components;
    assert.deepEqual([c.bgColor, c.glass], ['transparent', false]);
    await context.close();
  });

  it('deleting a component ends its timers and its listeners', async () => {
    const { page, context } = await openEditor(env);
    await page.evaluate(() => {
      window.__live = new Set();
      const set = window.setInterval;
      const clear = window.clearInterval;
      window.setInterval = (...a) => {
        const id = set(...a);
        window.__live.add(id);
        return id;
      };
      window.clearInterval = (id) => {
        window.__live.delete(id);
        clear(id);
      };
    });
    await dragKind(page, 'countdown', 400, 100);
    await dragKind(page, 'audio', 400, 300);
    assert.equal(await page.evaluate(() => window.__live.size), 2);
    for (const id of ['component-2', 'component-3', 'component-1']) {
      await page.click('#' + id, CLOCK_END);
      await page.click('#propertyBody .danger-btn');
    }
    assert.equal(await page.evaluate(() => window.__live.size), 0);
    assert.equal(await page.evaluate(async () => (await import('/custom/js/editor/components.js')).components.size), 0);
    assert.equal(await page.textContent('#propertyBody'), '选择一个组件以编辑属性');
    await context.close();
  });

  it('panels move, collapse to 56 px and come back at their size, and keep a minimum size', async () => {
    const { page, context } = await openEditor(env);
    const start = await page.locator('#propertyPanel').boundingBox();
    const header = await page.locator('#propertyPanel .panel-header').boundingBox();
    await dragBy(page, { x: header.x + 40, y: header.y + 20 }, -300, 100);
    const corner = await page.locator('#propertyPanel .panel-resize.corner').boundingBox();
    await dragBy(page, { x: corner.x + 7, y: corner.y + 7 }, -200, -400);
    const size = () => page.evaluate(() => {
      const p = document.getElementById('propertyPanel');
      return [parseFloat(p.style.width), parseFloat(p.style.height)];
    });
    assert.deepEqual(await size(), [200, 150]);
    // The button shows what a press does.
    const toggle = () => page.evaluate(() => {
      const t = document.querySelector('#propertyPanel .panel-toggle');
      return [t.textContent, t.title];
    });
    assert.deepEqual(await toggle(), ['−', '收起']);
    await page.click('#propertyPanel .panel-toggle');
    await page.clock.runFor(400);
    assert.deepEqual([await size(), await toggle()], [[56, 56], ['+', '展开']]);
    await page.click('#propertyPanel .panel-toggle');
    await page.clock.runFor(400);
    assert.deepEqual([await size(), await toggle()], [[200, 150], ['−', '收起']]);
    const moved = await page.locator('#propertyPanel').boundingBox();
    assert.deepEqual([moved.x, moved.y], [start.x - 300, start.y + 100]);
    await context.close();
  });

  it('the theme: from the program, else the system; the button saves it and sets the canvas colour', async () => {
    const { page, api, context } = await openEditor(env, { answers: { get_config: PageApi.reject('poisoned lock: another task failed inside') } });
    assert.equal(await page.evaluate(() => document.documentElement.getAttribute('data-theme')), null, 'the system prefers light here');
    assert.equal(await page.inputValue('#canvasColor'), '#ffffff');
    await page.click('#themeToggle');
    assert.equal(await page.evaluate(() => document.documentElement.getAttribute('data-theme')), 'dark');
    assert.equal(await page.inputValue('#canvasColor'), '#1a1a1d');
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('canvas')).backgroundColor), 'rgb(26, 26, 29)');
    await until(() => api.commands('save_theme').length === 1);
    assert.deepEqual(api.commands('save_theme')[0].args, { theme: 'dark' });
    await context.close();
    const web = await openEditor(env, { desktop: false });
    assert.equal(await web.page.evaluate(() => document.documentElement.getAttribute('data-theme')), null);
    await web.page.click('#themeToggle');
    assert.equal(await web.page.evaluate(() => localStorage.getItem('theme')), 'dark');
    await web.context.close();
  });

  it('grid size and opacity draw the lines', async () => {
    const { page, context } = await openEditor(env);
    await page.click('#settingsBtn');
    await page.selectOption('#gridSize', '40');
    await page.fill('#gridOpacity', '100');
    assert.deepEqual(await page.evaluate(() => {
      const s = getComputedStyle(document.getElementById('canvas'));
      return [s.backgroundSize, s.backgroundImage.includes('rgba(78, 205, 196, 0.03)')];
    }), ['40px 40px, 40px 40px', true]);
    await context.close();
  });
});

describe('custom wallpaper editor: component kinds', () => {
  it('countdown: days shown as many digits as needed, or total hours; the event name labels it', async () => {
    const { page, context } = await openEditor(env);
    await dragKind(page, 'countdown', 400, 100);
    await setField(page, '目标时间', '2026-08-12', 0);
    await setField(page, '目标时间', '10:00:11', 1);
    const value = () => page.textContent('#component-2 .countdown-value');
    assert.equal(await value(), '2400:00:00');
    await page.locator('#propertyBody label.switch', { hasText: '显示天数' }).locator('input').check();
    assert.equal(await value(), '100:00:00:00');
    await page.clock.runFor(1000);
    assert.equal(await value(), '99:23:59:59');
    await setField(page, '事件名称', '<b>毕业</b>');
    assert.equal(await page.textContent('#component-2 .countdown-label'), '<b>毕业</b>');
    await setField(page, '事件名称', '');
    assert.equal(await page.textContent('#component-2 .countdown-label'), '倒计时');
    await setField(page, '目标时间', '2026-05-01', 0);
    assert.equal(await value(), '00:00:00:00');
    await page.clock.runFor(1000);
    assert.equal(await value(), '00:00:00:00', 'past the target it keeps showing zeros');
    const c = (await collected(page)).components[1];
    assert.deepEqual([c.targetTime, c.showDays, c.eventName], ['2026-05-01T10:00:11.000Z', true, '']);
    await context.close();
  });

  it('clock: font size and colour; the time of every frame', async () => {
    const { page, context } = await openEditor(env);
    await page.clock.runFor(100);
    assert.equal(await page.textContent('#component-1 .clock-value'), '10:00:10');
    await page.click('#component-1', CLOCK_END);
    await setField(page, '宽度', 500);
    await setField(page, '高度', 120);
    await setField(page, '字体大小', 72);
    await setField(page, '字体颜色', '#ff0000');
    assert.deepEqual(await page.evaluate(() => {
      const s = getComputedStyle(document.querySelector('#component-1 .clock-value'));
      return [s.color, s.fontFamily];
    }), ['rgb(255, 0, 0)', '"Courier New", monospace']);
    // 72 px where 500 x 120 holds the time at 72 px with the fonts at hand, else smaller and whole.
    const size = await page.evaluate(keepsSetSize, ['#component-1 .clock-value', '.component', 72]);
    assert.ok(size.keeps, JSON.stringify(size));
    const c = (await collected(page)).components[0];
    assert.deepEqual([c.fontSize, c.fontColor], ['72', '#ff0000']);
    await context.close();
  });

  it('schedule: the course dialog adds courses an hour after the last and shows today or Monday', async () => {
    // 2026-05-09 is a Saturday.
    const { page, context } = await openEditor(env, { clock: new Date('2026-05-09T07:00:00Z') });
    await dragKind(page, 'schedule', 400, 20);
    const before = (await collected(page)).components[1];
    assert.equal('scheduleData' in before, false, 'never saved: only the shown rows');
    assert.deepEqual(before.courses, [{ time: '08:00', name: '数学' }, { time: '10:00', name: '语文' }, { time: '14:00', name: '英语' }]);
    await page.click('text=打开课程设置');
    const edits = () => page.evaluate(() => [...document.querySelectorAll('#courseList .course-edit')].map((r) => [...r.querySelectorAll('input, textarea')].map((i) => i.value)));
    assert.deepEqual(await edits(), [['08:00', '', '数学'], ['10:00', '', '语文'], ['14:00', '', '英语']]);
    const setCourse = async (row, col, value) => {
      const f = page.locator('#courseList .course-edit').nth(row).locator('input, textarea').nth(col);
      await f.fill(value);
      await f.dispatchEvent('change');
    };
    // Times are typed and shown as 24-hour "HH:MM" whatever the locale; an entry that is no
    // time takes back the one it had, and only the end may be empty.
    for (const [col, typed, shown] of [[0, '9:05', '09:05'], [0, '2230', '22:30'], [0, '25:00', '22:30'], [0, '12:60', '22:30'], [0, 'ab:cd', '22:30'], [0, '', '22:30'], [1, '7:5', ''], [1, '23:59', '23:59'], [1, '', ''], [0, '08:00', '08:00']]) {
      await setCourse(0, col, typed);
      assert.equal((await edits())[0][col], shown, `typed "${typed}"`);
    }
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#courseList .course-time')].map((f) => f.type)), ['text', 'text', 'text', 'text', 'text', 'text']);
    // A long name is shown whole, on as many lines as it takes.
    const long = '高等数学（线性代数与解析几何）第二学期 · 习题课与答疑';
    await setCourse(0, 2, long);
    const nameBox = await page.evaluate(() => {
      const f = document.querySelector('#courseList .course-name-field');
      return { whole: f.scrollHeight <= f.clientHeight + 1 && f.scrollWidth <= f.clientWidth + 1, lines: Math.round(f.clientHeight / 18) };
    });
    assert.ok(nameBox.whole && nameBox.lines >= 2, JSON.stringify(nameBox));
    await setCourse(0, 2, '数学');
    await setCourse(2, 1, '22:30');
    await page.click('#addCourseBtn');
    await setCourse(3, 1, '09:15');
    await page.click('#addCourseBtn');
    assert.deepEqual((await edits()).slice(3), [['22:30', '09:15', '新课程'], ['10:15', '11:15', '新课程']]);
    await page.click('.day-tab[data-day="tue"]');
    assert.equal(await page.textContent('#courseList'), '暂无课程点击下方按钮添加课程');
    await page.click('#addCourseBtn');
    assert.deepEqual(await edits(), [['08:00', '09:00', '新课程']]);
    await page.click('#scheduleSave');
    await page.clock.runFor(300);
    const rows = await page.evaluate(() => [...document.querySelectorAll('#component-2 .schedule-row')].map((r) => r.textContent));
    assert.deepEqual(rows, ['08:00数学', '10:00语文', '10:15-11:15新课程', '14:00-22:30英语', '22:30-09:15新课程']);
    const saved = (await collected(page)).components[1];
    assert.deepEqual(saved.scheduleData.tue, [{ startTime: '08:00', endTime: '09:00', name: '新课程' }]);
    assert.deepEqual(Object.keys(saved.scheduleData), ['mon', 'tue', 'wed', 'thu', 'fri', 'sat', 'sun']);
    assert.equal(saved.courses.length, 5);
    await setField(page, '标题', '');
    assert.equal(await page.textContent('#component-2 .schedule-title'), '课程表');
    await page.locator('#propertyBody label.switch', { hasText: '显示课程进度条' }).locator('input').check();
    assert.equal(await page.locator('#component-2 .course-progress').count(), 5);
    await setField(page, '课程名称颜色', '#112233');
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('#component-2 .course-name')).color), 'rgb(17, 34, 51)');
    await context.close();
  });

  it('schedule: the smallest and the largest box keep its texts whole on one line and a course in sight', async () => {
    const { page, context } = await openEditor(env);
    await dragKind(page, 'schedule', 400, 20);
    await page.locator('#propertyBody label.switch', { hasText: '显示课程进度条' }).locator('input').check();
    const ALL = ['课程表', '周一', '08:00', '数学', '10:00', '语文', '14:00', '英语'];
    for (const [width, height, what] of SCHEDULE_SIZES) {
      await setField(page, '宽度', width);
      await setField(page, '高度', height);
      await page.clock.runFor(150);
      await refitted(page, '#component-2 .component-content');
      const [shown] = await page.evaluate(scheduleBoxes, '#component-2');
      assert.deepEqual([shown.size, shown.faults], [[width, height], []], what);
      if (width >= 300) assert.deepEqual([shown.looks, shown.texts], ['component-content schedule', ALL], what);
      else assert.ok(shown.texts.includes('数学'), `${what}: ${JSON.stringify(shown)}`);
    }
    // A title too long for the box ends in an ellipsis beside the whole weekday.
    await setField(page, '宽度', 300);
    await setField(page, '标题', '高三（2）班第一学期课程表与作息时间');
    const header = await page.evaluate(() => {
      const title = document.querySelector('#component-2 .schedule-title');
      const weekday = document.querySelector('#component-2 .schedule-weekday');
      return [getComputedStyle(title).textOverflow, title.scrollWidth > title.clientWidth, weekday.scrollWidth <= weekday.clientWidth, title.getBoundingClientRect().height < 30];
    });
    assert.deepEqual(header, ['ellipsis', true, true, true]);
    await context.close();
  });

  it('audio bars: 4 to 16 bars that keep moving', async () => {
    const { page, context } = await openEditor(env);
    await dragKind(page, 'audio', 400, 100);
    await field(page, '频谱条数量').evaluate((slider) => {
      slider.value = '16';
      slider.dispatchEvent(new Event('input'));
    });
    assert.equal(await page.locator('#component-2 .audio-bar').count(), 16);
    assert.match(await page.textContent('#propertyBody'), /16 条/);
    const heights = () => page.evaluate(() => [...document.querySelectorAll('#component-2 .audio-bar')].map((b) => b.style.height).join());
    const first = await heights();
    await page.clock.runFor(300);
    assert.notEqual(await heights(), first);
    await setField(page, '颜色', '#00ff00');
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('#component-2 .audio-bar')).backgroundColor), 'rgb(0, 255, 0)');
    assert.equal((await collected(page)).components[1].barCount, 16);
    await context.close();
  });

  it('media: a file chosen in the program is shown from its path and not read; other kinds are refused', async () => {
    const chosen = [];
    const { page, api, dialogs, context } = await openEditor(env, {
      answers: { 'dialog.open': () => chosen.shift() },
      recordSources: true,
    });
    await dragKind(page, 'media', 400, 100);
    assert.equal(await page.textContent('#component-2 .media-placeholder'), '点击选择媒体文件');
    chosen.push('C:\\图片\\海.JPG');
    await page.click('text=浏览选择文件');
    await until(() => page.evaluate(() => window.__mediaSources.length === 1), 'the picture');
    assert.deepEqual(await page.evaluate(() => window.__mediaSources), ['asset://localhost/' + encodeURIComponent('C:\\图片\\海.JPG')]);
    // asset:// does not load in the test browser: a picture that does not load gives way to
    // the placeholder with its name.
    await page.waitForSelector('#component-2 .media-placeholder');
    assert.equal(await page.textContent('#component-2 .media-placeholder'), '海.JPG');
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#propertyBody .prop-value')].map((n) => n.textContent)), ['图片', '海.JPG']);
    const call = api.calls.find((c) => c.name === 'dialog.open');
    assert.deepEqual(call.args.filters, [{ name: '媒体文件', extensions: ['png', 'jpg', 'jpeg', 'gif', 'webp', 'bmp', 'mp4', 'webm', 'ogg', 'mov', 'mkv'] }]);
    assert.equal(api.calls.filter((c) => c.name === 'fs.read_file').length, 0);
    chosen.push('C:\\x\\notes.txt');
    await page.click('text=浏览选择文件');
    await until(() => alerts(dialogs).length === 1);
    assert.deepEqual(alerts(dialogs), ['请选择图片或视频文件']);
    const c = (await collected(page)).components[1];
    assert.deepEqual([c.mediaType, c.mediaPath, c.fileName], ['image', 'C:\\图片\\海.JPG', '海.JPG']);
    await context.close();
  });
});

describe('custom wallpaper editor: loading a wallpaper', () => {
  const KEY = 'wallpaper_1777888800000';
  const entry = (meta, over) => ({ key: KEY, record: cacheRecord(KEY, Buffer.isBuffer(meta) ? meta : wallpaperFile(meta), over) });

  it('rebuilds every kind at its place; a duplicate id is numbered on and new components skip taken numbers', async () => {
    const meta = {
      background: { hasMedia: true, color: '#334455', mediaPath: 'D:\\视频\\海.MP4', filePath: 'D:\\视频\\海.MP4', fileName: '海.MP4' },
      components: [
        component('clock', { id: 'comp-1', x: 10, y: 10, fontSize: '30' }),
        component('countdown', { id: 'component-2', x: 10, y: 120, targetTime: null, eventName: '<i>x</i>' }),
        component('schedule', { id: '2', x: 300, y: 10, courses: [{ time: '07:30', name: '晨读' }, { name: '' }] }),
        component('audio', { id: '4', x: 700, y: 10, barCount: 999, fontColor: 'url(x)' }),
        component('media', { id: '5', x: 700, y: 200, mediaType: 'image', mediaPath: '\\\\nas\\a.png', fileName: '<b>a.png</b>' }),
      ],
    };
    const { page, dialogs, context } = await openEditor(env, { records: [entry(meta, { projectName: '海<边>' })], edit: KEY });
    await page.waitForSelector('#component-5');
    assert.equal(await page.textContent('#editorTitle'), '海<边>');
    assert.equal(await page.textContent('.toast'), '已加载项目：海<边>');
    assert.deepEqual(alerts(dialogs), []);
    assert.deepEqual((await boxes(page)).map((b) => [b.id, b.x, b.y]), [
      ['component-1', 10, 10], ['component-2', 10, 120], ['component-6', 300, 10], ['component-4', 700, 10], ['component-5', 700, 200],
    ]);
    await page.clock.runFor(200);
    const shown = await page.evaluate(() => ({
      countdown: document.querySelector('#component-2 .countdown-value').textContent,
      label: document.querySelector('#component-2 .countdown-label').textContent,
      rows: [...document.querySelectorAll('#component-6 .schedule-row')].map((r) => r.textContent),
      bars: document.querySelectorAll('#component-4 .audio-bar').length,
      barColour: getComputedStyle(document.querySelector('#component-4 .audio-bar')).backgroundColor,
      media: document.querySelector('#component-5 .media-placeholder').textContent,
      images: document.querySelectorAll('#canvas img, #canvas b, #canvas i').length,
      indicator: document.querySelector('#canvas .video-indicator') && document.querySelector('#canvas .video-indicator').textContent,
      toggle: document.getElementById('bgMediaToggle').checked,
      path: document.getElementById('bgMediaPath').textContent,
    }));
    assert.deepEqual(shown, {
      countdown: '00:00:00',
      label: '<i>x</i>',
      rows: ['07:30晨读', '08:00课程'],
      bars: 16,
      barColour: 'rgb(78, 205, 196)',
      media: '<b>a.png</b>',
      images: 0,
      indicator: '🎬视频背景(播放器中显示)',
      toggle: true,
      path: '海.MP4',
    });
    await dragKind(page, 'clock', 500, 500);
    assert.equal((await boxes(page))[5].id, 'component-3', 'the first number not taken');
    const written = await collected(page);
    assert.deepEqual(written.background, { hasMedia: true, color: '#334455', filePath: 'D:\\视频\\海.MP4', mediaPath: 'D:\\视频\\海.MP4', fileName: '海.MP4', mediaType: 'video' });
    assert.deepEqual(written.components.map((c) => c.id), ['1', '2', '6', '4', '5', '3']);
    // Its course table was never saved: the rows it showed go back as they were, every day's.
    assert.equal('scheduleData' in written.components[2], false);
    assert.deepEqual(written.components[2].courses, [{ time: '07:30', name: '晨读' }, { time: '08:00', name: '课程' }]);
    await context.close();
  });

  const FAILED = [
    { name: 'a key that names no record', records: [], alert: '找不到要编辑的项目' },
    { name: 'a record without a file', records: [{ key: KEY, record: { projectName: 'x' } }], alert: '找不到要编辑的项目' },
    { name: 'a file that is not a wallpaper', records: [entry(Buffer.from('VLM2 broken'))], alert: '加载项目失败: 无效的 Velmora 文件格式' },
    { name: 'a file whose metadata is no JSON', records: [entry(plainFile('{"components": ['))], alert: '加载项目失败: 项目文件已损坏，无法读取' },
  ];
  for (const c of FAILED) {
    it(`loading fails: ${c.name}`, async () => {
      const { page, dialogs, context } = await openEditor(env, { records: c.records, edit: KEY });
      await until(() => alerts(dialogs).length === 1, 'the alert');
      assert.deepEqual(alerts(dialogs), [c.alert]);
      assert.equal(await page.locator('#canvas .component').count(), 0);
      await context.close();
    });
  }
});

describe('custom wallpaper editor: the desktop configuration', () => {
  it('the adapter reads the configuration and sets the dark theme from it', async () => {
    const { page, context } = await openEditor(env, { answers: { get_config: appConfig({ theme: 'dark' }) } });
    assert.equal(await page.evaluate(() => document.documentElement.getAttribute('data-theme')), 'dark');
    assert.equal(await page.evaluate(() => typeof window.DesktopAPI.saveConfig), 'function');
    await context.close();
  });
});

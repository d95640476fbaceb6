'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startEnv, until } = require('../support/browser');
const { PageApi } = require('../support/page-api');
const { appConfig } = require('../support/records');
const { openAt, sibling, readRecord, writeRecord, upgradeDatabase, deleteDatabase, PNG_DATA } = require('../support/display-pages');

const PAGE = 'countdown/countdown.html';
let env;
before(async () => {
  env = await startEnv();
});
after(async () => {
  await env.close();
});

// The page once its list is drawn (the stopped clock stands at 2026-05-04 10:00 local).
async function openList(options = {}) {
  const opened = await openAt(env, PAGE, options);
  await opened.page.waitForFunction(() => document.querySelectorAll('#eventList > *').length > 0);
  await opened.page.clock.runFor(1000);
  return opened;
}

const list = (page) => page.evaluate(() => [...document.querySelectorAll('#eventList > *')].map((el) =>
  el.classList.contains('empty') ? el.textContent : [el.querySelector('.event-title').textContent, el.querySelector('.event-time').textContent]));
const storedEvents = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('countdownEvents')));
const toastText = (page) => page.evaluate(() => {
  const t = document.querySelector('.toast');
  return t && t.classList.contains('show') ? t.textContent : null;
});

async function redraw(page) {
  await page.clock.runFor(1000);
}

describe('countdown settings: the event list', () => {
  it('starts with the two defaults; deleting both leaves an empty list for good', async () => {
    const { page, dialogs, context } = await openList();
    assert.deepEqual(await list(page), [['2028年高考', '2028年6月7日 09:00'], ['2027年元旦', '2027年1月1日 00:00']]);
    for (let i = 0; i < 2; i++) {
      await page.click('.event-item:first-child .event-delete');
      await redraw(page);
    }
    assert.deepEqual(dialogs.map((d) => d.message), ['确定要删除事件"2028年高考"吗？', '确定要删除事件"2027年元旦"吗？']);
    assert.deepEqual(await storedEvents(page), []);
    assert.deepEqual(await list(page), ['暂无事件点击下方按钮添加第一个事件']);
    await page.reload();
    await page.waitForFunction(() => document.querySelectorAll('#eventList > *').length > 0);
    assert.deepEqual(await list(page), ['暂无事件点击下方按钮添加第一个事件']);
    await context.close();
  });

  it('a refused confirmation deletes nothing; a stored list that is no list shows the defaults', async () => {
    const { page, context } = await openList({ confirm: false, storage: { countdownEvents: '{"not":"a list"}' } });
    assert.equal((await list(page)).length, 2);
    await page.click('.event-item:first-child .event-delete');
    await redraw(page);
    assert.equal(await page.evaluate(() => localStorage.getItem('countdownEvents')), '{"not":"a list"}');
    await context.close();
  });

  it('redraws that follow each other quickly never leave two lists', async () => {
    const events = [{ title: 'A', target: '2030-01-01T00:00:00' }, { title: 'B', target: '2030-01-02T00:00:00' }, { title: 'C', target: '2030-01-03T00:00:00' }];
    const { page, context } = await openList({ storage: { countdownEvents: JSON.stringify(events) } });
    for (const title of ['A', 'B']) {
      await page.click(`.event-item:has-text("${title}") .event-delete`);
      await page.clock.runFor(40);
    }
    await redraw(page);
    assert.deepEqual((await list(page)).map((e) => e[0]), ['C']);
    await context.close();
  });
});

describe('countdown settings: adding an event', () => {
  async function pickDay(page, { monthsAhead = 0, day, hour, minute }) {
    await page.click('#pickerLine');
    for (let i = 0; i < monthsAhead; i++) await page.click('#nextMonth');
    await page.click(`#dayGrid button:not(.other) >> text="${day}"`);
    if (hour !== undefined) await page.fill('#pickHour', hour);
    if (minute !== undefined) await page.fill('#pickMinute', minute);
    await page.click('#pickConfirm');
  }

  it('adds a future event first, with its target; refuses the same one again', async () => {
    const { page, dialogs, context } = await openList();
    await page.click('#addBtn');
    await page.fill('#eventName', '  毕业典礼  ');
    await pickDay(page, { monthsAhead: 1, day: 7, hour: '9', minute: '5' });
    assert.equal(await page.evaluate(() => document.getElementById('pickerLine').textContent), '2026/06/07 09:05');
    await page.click('#addConfirm');
    await redraw(page);
    assert.deepEqual((await storedEvents(page))[0], { title: '毕业典礼', target: '2026-06-07T09:05:00' });
    assert.equal(await page.evaluate(() => document.getElementById('addModal').classList.contains('open')), false);
    assert.deepEqual((await list(page))[0], ['毕业典礼', '2026年6月7日 09:05']);
    // The same event again, then the same title at another time.
    await page.click('#addBtn');
    assert.deepEqual(await page.evaluate(() => [document.getElementById('eventName').value, document.getElementById('pickerLine').textContent]), ['', '请选择日期和时间']);
    await page.fill('#eventName', '毕业典礼');
    await pickDay(page, { monthsAhead: 1, day: 7, hour: '09', minute: '05' });
    await page.click('#addConfirm');
    await until(() => dialogs.length === 1, 'the alert');
    assert.equal(dialogs[0].message, '该事件已存在');
    assert.equal(await page.evaluate(() => document.getElementById('addModal').classList.contains('open')), true);
    await pickDay(page, { monthsAhead: 0, day: 8 });
    await page.click('#addConfirm');
    await redraw(page);
    assert.deepEqual((await storedEvents(page)).slice(0, 2), [{ title: '毕业典礼', target: '2026-06-08T09:05:00' }, { title: '毕业典礼', target: '2026-06-07T09:05:00' }]);
    await context.close();
  });

  it('refuses a missing name, a missing time, no day and a time that is not in the future', async () => {
    const { page, dialogs, api, context } = await openList();
    await page.click('#addBtn');
    await page.click('#addConfirm');
    await page.fill('#eventName', '考试');
    await page.click('#addConfirm');
    await page.click('#pickerLine');
    await page.click('#pickConfirm');
    await page.click('#pickToday');
    assert.deepEqual(await page.evaluate(() => [document.getElementById('pickHour').value, document.getElementById('pickMinute').value]), ['10', '00']);
    await page.click('#pickConfirm');
    await page.click('#addConfirm');
    await until(() => dialogs.length === 4, 'the alerts');
    assert.deepEqual(dialogs.map((d) => d.message), ['请输入事件名称', '请选择目标时间', '请选择日期', '目标时间必须在未来']);
    assert.equal(await page.evaluate(() => localStorage.getItem('countdownEvents')), null);
    assert.equal(api.commands('save_config').length, 0);
    await context.close();
  });

  it('keeps the time fields within their ranges, two digits each', async () => {
    const { page, context } = await openList();
    await page.click('#addBtn');
    await page.click('#pickerLine');
    const cases = [['#pickHour', 'abc', '00'], ['#pickHour', '99', '23'], ['#pickHour', '7', '07'], ['#pickMinute', '-5', '00'], ['#pickMinute', '75', '59']];
    for (const [field, typed, shown] of cases) {
      await page.fill(field, typed);
      await page.dispatchEvent(field, 'change');
      assert.equal(await page.inputValue(field), shown, `${typed} in ${field}`);
    }
    // A click outside the picker closes it; the dim background closes the dialog.
    await page.click('#eventName');
    assert.equal(await page.evaluate(() => document.getElementById('pickerDropdown').classList.contains('open')), false);
    await page.mouse.click(5, 5);
    assert.equal(await page.evaluate(() => document.getElementById('addModal').classList.contains('open')), false);
    await context.close();
  });

  it('the calendar starts weeks on Sunday with six weeks, across the year end', async () => {
    const { page, context } = await openList();
    await page.click('#addBtn');
    await page.click('#pickerLine');
    for (let i = 0; i < 7; i++) await page.click('#nextMonth');
    const month = await page.evaluate(() => ({
      label: document.getElementById('monthLabel').textContent,
      days: [...document.querySelectorAll('#dayGrid button')].map((b) => (b.classList.contains('other') ? '(' + b.textContent + ')' : b.textContent)),
    }));
    assert.equal(month.label, '2026年12月');
    assert.equal(month.days.length, 42);
    assert.deepEqual(month.days.slice(0, 3), ['(29)', '(30)', '1']);
    assert.deepEqual(month.days.slice(-2), ['(8)', '(9)']);
    await page.click('#nextMonth');
    assert.equal(await page.evaluate(() => document.getElementById('monthLabel').textContent), '2027年1月');
    await context.close();
  });
});

describe('countdown settings: applying an event', () => {
  it('with empty storage applies the first default with its address and the shown theme', async () => {
    for (const themeName of ['dark', 'light']) {
      const { page, api, context } = await openList({ answers: { get_config: appConfig({ theme: themeName }) }, storage: { countdownWallpaperTheme: 'forest', countdownWallpaperBg: '#064E3B' } });
      await page.click('.event-item:first-child');
      await until(() => api.commands('save_config').length === 1, 'save_config');
      assert.deepEqual(api.commands('save_config')[0].args.newConfig, {
        version: '1.0.0',
        theme: themeName,
        wallpaper_type: 'countdown',
        wallpaper_url: '/countdown/countdown-display.html?title=2028%E5%B9%B4%E9%AB%98%E8%80%83&target=2028-06-07T09%3A00%3A00&bg=%230f0f23&accent=%234ECDC4&text=%23ffffff&layout=center&datePos=above',
        components: [{
          id: 'countdown-1', type_: 'countdown', x: 50, y: 50, width: 600, height: 400,
          style: { fontSize: 72, color: '#ffffff', fontFamily: 'Arial' },
          data: { title: '2028年高考', target: '2028-06-07T09:00:00', layout: 'center', date_position: 'above' },
        }],
        background: { type_: 'color', value: '#0f0f23' },
      });
      await until(async () => (await toastText(page)) === '倒计时壁纸已应用到桌面', 'the toast');
      await context.close();
    }
  });

  it('titles with quotes and brackets are shown, applied and deleted as typed', async () => {
    const title = 'Tom\'s "big" <day> & more';
    const { page, api, dialogs, context } = await openList({ storage: { countdownEvents: JSON.stringify([{ title, target: '2030-01-01T08:00:00' }]) } });
    assert.deepEqual(await list(page), [[title, '2030年1月1日 08:00']]);
    assert.equal(await page.evaluate(() => document.querySelectorAll('#eventList b, #eventList day').length), 0);
    await page.click('.event-item');
    await until(() => api.commands('save_config').length === 1, 'save_config');
    const address = api.commands('save_config')[0].args.newConfig.wallpaper_url;
    assert.equal(new URL(address, 'http://x').searchParams.get('title'), title);
    assert.match(address, /title=Tom%27s\+%22big%22\+%3Cday%3E\+%26\+more&/);
    await page.click('.event-delete');
    assert.equal(dialogs[0].message, `确定要删除事件"${title}"吗？`);
    await redraw(page);
    assert.deepEqual(await storedEvents(page), []);
    await context.close();
  });

  it('a refused save shows "应用失败，请重试"', async () => {
    const { page, context } = await openList({ answers: { save_config: PageApi.reject('poisoned lock: another task failed inside') } });
    await page.click('.event-item:first-child');
    await until(async () => (await toastText(page)) === '应用失败，请重试', 'the toast');
    await context.close();
  });

  it('in a browser opens the display with the title and target only; home opens ../index.html', async () => {
    const web = await openList({ desktop: false });
    await web.page.click('.event-item:nth-child(2)');
    await web.page.clock.runFor(2 * 30 + 100);
    assert.equal(await web.page.evaluate(() => document.getElementById('loadingOverlay').classList.contains('show')), true);
    await Promise.all([web.page.waitForURL((u) => u.pathname === '/countdown/countdown-display.html'), web.page.clock.runFor(100)]);
    assert.equal(new URL(web.page.url()).search, '?title=2027%E5%B9%B4%E5%85%83%E6%97%A6&target=2027-01-01T00%3A00%3A00');
    await web.context.close();
    const home = await openList({ desktop: false });
    await home.page.click('#homeBtn');
    await home.page.clock.runFor(2 * 30 + 150);
    await Promise.all([home.page.waitForURL((u) => u.pathname === '/index.html'), home.page.clock.runFor(100)]);
    await home.context.close();
  });
});

describe('countdown settings: the appearance panel', () => {
  const stored = (page, keys) => page.evaluate((list) => Object.fromEntries(list.map((k) => [k, localStorage.getItem(k)])), keys);
  const COLOR_KEYS = ['countdownWallpaperTheme', 'countdownWallpaperBg', 'countdownWallpaperAccent', 'countdownWallpaperText', 'countdownWallpaperTextSecondary'];

  async function openPanel(options) {
    const opened = await openList(options);
    await opened.page.click('#settingsBtn');
    await opened.page.clock.runFor(1000);
    return opened;
  }

  it('a preset stores its colours; the custom theme before any was saved stores only its name', async () => {
    const { page, context } = await openPanel();
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.theme-card.selected')].map((c) => c.dataset.theme)), ['dark']);
    assert.equal(await page.evaluate(() => document.querySelectorAll('.theme-card').length), 12);
    await page.click('.theme-card[data-theme="midnight"]');
    assert.deepEqual(await stored(page, COLOR_KEYS), {
      countdownWallpaperTheme: 'midnight', countdownWallpaperBg: '#0F172A', countdownWallpaperAccent: '#60A5FA', countdownWallpaperText: '#F1F5F9', countdownWallpaperTextSecondary: '#94A3B8',
    });
    await page.click('.theme-card[data-theme="custom"]');
    assert.deepEqual(await stored(page, COLOR_KEYS), {
      countdownWallpaperTheme: 'custom', countdownWallpaperBg: '#0F172A', countdownWallpaperAccent: '#60A5FA', countdownWallpaperText: '#F1F5F9', countdownWallpaperTextSecondary: '#94A3B8',
    });
    await page.clock.runFor(1000);
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.theme-card.selected')].map((c) => c.dataset.theme)), ['custom']);
    await context.close();
  });

  it('the picker keeps whole numbers and upper case; "保存并应用" stores the custom theme', async () => {
    const { page, context } = await openPanel();
    await page.click('.color-row[data-field="customAccentColor"]');
    // Back from whole hue, saturation and value a colour may come back slightly changed.
    await page.click('.cp-swatch[data-color="#FF7675"]');
    assert.equal(await page.inputValue('.cp-hex'), '#FF7575');
    await page.fill('.cp-hex', '#123457');
    assert.equal(await page.inputValue('.cp-hex'), '#123457');
    await page.fill('.cp-hex', '#abcdef');
    assert.equal(await page.inputValue('.cp-hex'), '#ADCEF0');
    await page.click('.cp-confirm');
    await page.click('.color-row[data-field="customTextColor"]');
    await page.fill('.cp-hex', '#abc');
    await page.click('.cp-confirm');
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.color-row input')].map((i) => i.value)), ['#1A1A1D', '#ADCEF0', '#ABC', '#9CA3AF']);
    await page.click('#saveTheme');
    assert.equal(await page.textContent('#saveTheme'), '已保存!');
    assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('countdownCustomTheme'))), { bg: '#1A1A1D', accent: '#ADCEF0', text: '#ABC', textSecondary: '#9CA3AF', useBgImage: false });
    assert.deepEqual(await stored(page, [...COLOR_KEYS, 'countdownUseBgImage']), {
      countdownWallpaperTheme: 'custom', countdownWallpaperBg: '#1A1A1D', countdownWallpaperAccent: '#ADCEF0', countdownWallpaperText: '#ABC', countdownWallpaperTextSecondary: '#9CA3AF', countdownUseBgImage: 'false',
    });
    await page.clock.runFor(1500);
    assert.equal(await page.textContent('#saveTheme'), '保存并应用');
    await page.click('#resetColors');
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.color-row input')].map((i) => i.value)), ['#1A1A1D', '#4ECDC4', '#F5F5F5', '#9CA3AF']);
    assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('countdownCustomTheme'))).accent, '#ADCEF0');
    await context.close();
  });

  it('"保存并应用" with the picture on keeps the background colour and posts the stored picture', async () => {
    const { page, context } = await openPanel({ storage: { countdownWallpaperBg: '#083344' } });
    await writeRecord(page, 'VelmoraDB', 'bgImages', { id: 'countdownBg', data: PNG_DATA, name: 'p.png', type: 'image', timestamp: 1 });
    const display = await sibling({ context }, env);
    await display.evaluate(() => {
      window.got = [];
      new BroadcastChannel('countdown_bgmedia_channel').onmessage = (e) => window.got.push(e.data);
    });
    await page.click('#bgImageSwitch');
    assert.deepEqual(await page.evaluate(() => [localStorage.getItem('countdownUseBgImage'), document.querySelector('.color-row[data-field="customBgColor"]').classList.contains('dimmed')]), ['true', true]);
    await page.click('#saveTheme');
    await until(() => display.evaluate(() => window.got.length === 1), 'the message');
    assert.deepEqual(await display.evaluate(() => window.got[0]), { type: 'bgMedia', data: PNG_DATA, mediaType: 'image' });
    assert.equal(await page.evaluate(() => localStorage.getItem('countdownWallpaperBg')), '#083344');
    await context.close();
  });

  async function choose(page, { name, type, width, height, pad, size }) {
    await page.evaluate(async (f) => {
      let parts;
      if (f.width) {
        const canvas = document.createElement('canvas');
        canvas.width = f.width;
        canvas.height = f.height;
        const ctx = canvas.getContext('2d');
        ctx.fillStyle = '#336699';
        ctx.fillRect(0, 0, f.width, f.height);
        const png = await new Promise((r) => canvas.toBlob(r, 'image/png'));
        // Bytes after the picture's end make the file as large as wanted.
        parts = [png, new Uint8Array(Math.max(0, f.pad - png.size))];
      } else {
        parts = [new Uint8Array(f.size)];
      }
      const dt = new DataTransfer();
      dt.items.add(new File(parts, f.name, { type: f.type }));
      const input = document.getElementById('bgInput');
      input.files = dt.files;
      input.dispatchEvent(new Event('change'));
    }, { name, type, width, height, pad, size });
  }

  async function storedPicture(page) {
    const record = await readRecord(page, 'VelmoraDB', 'bgImages', 'countdownBg');
    const size = await page.evaluate((data) => new Promise((r) => {
      const img = new Image();
      img.onload = () => r([img.naturalWidth, img.naturalHeight]);
      img.onerror = () => r(null);
      img.src = data;
    }), record.data);
    return { type: record.data.slice(0, record.data.indexOf(';')), size, name: record.name };
  }

  const pictures = [
    { name: 'a 3 MB picture of 4000 × 3000 is stored as a JPEG of 1440 × 1080', width: 4000, height: 3000, pad: 3000000, type: 'data:image/jpeg', size: [1440, 1080] },
    { name: 'a 1.5 MB PNG is stored unchanged', width: 400, height: 300, pad: 1500000, type: 'data:image/png', size: [400, 300] },
    { name: 'a 1000 × 800 picture of 2.5 MB is re-encoded as JPEG at its own size', width: 1000, height: 800, pad: 2500000, type: 'data:image/jpeg', size: [1000, 800] },
  ];
  for (const c of pictures) {
    it(c.name, async () => {
      const { page, context } = await openPanel();
      await page.click('#bgImageSwitch');
      await choose(page, { name: 'p.png', type: 'image/png', width: c.width, height: c.height, pad: c.pad });
      await until(() => page.evaluate(() => document.querySelector('#bgPreview img') !== null), 'the preview');
      assert.deepEqual(await storedPicture(page), { type: c.type, size: c.size, name: 'p.png' });
      assert.deepEqual(await stored(page, ['countdownBgMediaName', 'countdownBgMediaType']), { countdownBgMediaName: 'p.png', countdownBgMediaType: 'image' });
      await context.close();
    });
  }

  it('refuses by type before size: a 100 MB PDF for its type, a 100 MB video for its size', async () => {
    const { page, dialogs, context } = await openPanel();
    await page.click('#bgImageSwitch');
    await choose(page, { name: 'a.pdf', type: 'application/pdf', size: 100 * 1000 * 1000 });
    await choose(page, { name: 'a.mp4', type: 'video/mp4', size: 100 * 1000 * 1000 });
    await until(() => dialogs.length === 2, 'the alerts');
    assert.deepEqual(dialogs.map((d) => d.message), ['请选择有效的图片或视频文件', '文件大小超过 80MB 限制']);
    assert.deepEqual(await stored(page, ['countdownBgMediaName', 'countdownBgMediaType']), { countdownBgMediaName: null, countdownBgMediaType: null });
    await context.close();
  });

  it('a save that fails leaves the old picture; the factory reset deletes the database while the page holds it', async () => {
    const { page, dialogs, context } = await openPanel({ storage: { countdownUseBgImage: 'true', countdownBgMediaName: 'old.png' } });
    await writeRecord(page, 'VelmoraDB', 'bgImages', { id: 'countdownBg', data: PNG_DATA, name: 'old.png', type: 'image', timestamp: 1 });
    const other = await sibling({ context }, env);
    assert.deepEqual(await upgradeDatabase(other, 'VelmoraDB', 2), ['opened']);
    await choose(page, { name: 'new.png', type: 'image/png', width: 10, height: 10, pad: 0 });
    await until(() => dialogs.length === 1, 'the alert');
    assert.equal(dialogs[0].message, '保存失败，请重试');
    assert.equal((await readRecord(other, 'VelmoraDB', 'bgImages', 'countdownBg')).name, 'old.png');
    assert.equal(await page.evaluate(() => localStorage.getItem('countdownBgMediaName')), 'old.png');
    assert.equal(await page.evaluate(() => document.getElementById('bgBusy').classList.contains('shown')), false);

    assert.deepEqual(await deleteDatabase(other, 'VelmoraDB'), ['deleted']);
    await page.reload();
    await page.waitForFunction(() => document.querySelectorAll('#eventList > *').length > 0);
    await page.click('#settingsBtn');
    await until(() => page.evaluate(() => document.getElementById('bgPreview').textContent === '已选择: old.png'), 'the stored name');
    assert.deepEqual(await deleteDatabase(other, 'VelmoraDB'), ['deleted']);
    await context.close();
  });

  it('positions and the custom layout: the switch, the sliders, a stored 0 and a position choice', async () => {
    const { page, context } = await openPanel();
    await page.click('.settings-tab[data-tab="position"]');
    const marked = () => page.evaluate(() => [...document.querySelectorAll('.position-option.selected')].map((o) => o.dataset.position));
    const layout = () => page.evaluate(() => JSON.parse(localStorage.getItem('countdownCustomLayout')));
    assert.deepEqual(await marked(), ['center']);
    await page.click('.position-option[data-position="right-top"]');
    assert.deepEqual([await marked(), await page.evaluate(() => localStorage.getItem('countdownTextPosition'))], [['right-top'], 'right-top']);
    await page.click('#layoutSwitch');
    assert.deepEqual(await layout(), { enabled: true });
    assert.deepEqual(await marked(), []);
    const sliders = () => page.evaluate(() => [...document.querySelectorAll('#layoutControls .slider')].map((s) => [s.querySelector('input').value, s.querySelector('output').textContent]));
    assert.deepEqual(await sliders(), [['50', '50%'], ['50', '50%'], ['100', '100%'], ['100', '100%'], ['30', '30px'], ['0', '0px']]);
    await page.fill('#layoutControls input[data-field="posX"]', '0');
    await page.fill('#layoutControls input[data-field="dateOffset"]', '12');
    assert.deepEqual((await sliders()).map((s) => s[1]), ['0%', '50%', '100%', '100%', '30px', '+12px']);
    assert.equal(await page.evaluate(() => document.getElementById('previewUnits').style.left), '0%');
    await page.click('#saveLayout');
    assert.deepEqual(await layout(), { enabled: true, posX: 0, posY: 50, scale: 100, fontSize: 100, gap: 30, dateOffset: 12 });
    // Opened again, the stored 0 stays on the slider.
    await page.reload();
    await page.waitForFunction(() => document.querySelectorAll('#eventList > *').length > 0);
    await page.click('#settingsBtn');
    await page.click('.settings-tab[data-tab="position"]');
    assert.deepEqual((await sliders())[0], ['0', '0%']);
    await page.click('#resetLayout');
    assert.deepEqual((await sliders())[0], ['50', '50%']);
    assert.equal((await layout()).posX, 0);
    // A position choice switches the layout off.
    await page.click('.position-option[data-position="bottom"]');
    assert.equal((await layout()).enabled, false);
    assert.deepEqual([await marked(), await page.evaluate(() => document.getElementById('layoutSwitch').classList.contains('on'))], [['bottom'], false]);
    await context.close();
  });
});

'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startEnv, until } = require('../support/browser');
const { PageApi } = require('../support/page-api');
const { appConfig } = require('../support/records');
const { openAt, sibling, readRecord, writeRecord, upgradeDatabase, deleteDatabase, PNG_DATA } = require('../support/display-pages');

const PAGE = 'clock/clock.html';
const MARKUP = '<img src=x onerror="window.hacked=1"><b>x</b>';
let env;
before(async () => {
  env = await startEnv();
});
after(async () => {
  await env.close();
});

// The settings page once its presets are drawn and its database is open.
async function openSettings(options = {}) {
  const opened = await openAt(env, PAGE, options);
  await opened.page.waitForFunction(() => document.querySelectorAll('.preset-card').length === 10);
  await opened.page.clock.runFor(500);
  return opened;
}

const form = (page) => page.evaluate(() => ({
  colors: [...document.querySelectorAll('.color-field small')].map((s) => s.textContent),
  preset: [...document.querySelectorAll('.preset-card.selected')].map((c) => c.dataset.index),
  style: [...document.querySelectorAll('.style-option.selected')].map((o) => o.dataset.style),
  mediaOn: document.getElementById('bgMediaSwitch').classList.contains('on'),
  mediaShown: !document.getElementById('bgMediaArea').classList.contains('hidden'),
  preview: document.getElementById('bgMediaPreview').textContent,
  previewElements: [...document.getElementById('bgMediaPreview').children].map((e) => e.tagName + (e.alt ? ':' + e.alt : '')),
}));

const storage = (page, keys) => page.evaluate((list) => Object.fromEntries(list.map((k) => [k, localStorage.getItem(k)])), keys);
const toastText = (page) => page.evaluate(() => {
  const t = document.querySelector('.toast');
  return t && t.classList.contains('show') ? t.textContent : null;
});

async function openTab(page, tab) {
  await page.click('#settingsBtn');
  await page.click(`.settings-tab[data-tab="${tab}"]`);
}

describe('clock settings: applying the clock', () => {
  const cases = [
    {
      name: 'with empty storage: the address defaults, while the form shows its own',
      storage: null,
      address: '../clock/clock-display.html?mode=clock&bg=%230f0f23&accent=%234ECDC4&text=%23ffffff&text2=%23a0a0a0&style=simple',
      bg: '#0f0f23', text: '#ffffff', style: 'simple',
      form: ['#1A1A1D', '#4ECDC4', '#F5F5F5', '#9CA3AF'],
    },
    {
      name: 'with stored colours and style; a light application theme still saves "dark"',
      storage: { clockBgColor: '#0D1B2A', clockAccentColor: '#00B4D8', clockTextColor: '#E0E1DD', clockTextSecondary: '#778DA9', clockStyle: 'flip' },
      theme: 'light',
      address: '../clock/clock-display.html?mode=clock&bg=%230D1B2A&accent=%2300B4D8&text=%23E0E1DD&text2=%23778DA9&style=flip',
      bg: '#0D1B2A', text: '#E0E1DD', style: 'flip',
      form: ['#0D1B2A', '#00B4D8', '#E0E1DD', '#778DA9'],
    },
    {
      name: 'a stored background colour alone fills the rest of the form with its defaults',
      storage: { clockBgColor: '#222222', clockStyle: 'analog' },
      address: '../clock/clock-display.html?mode=clock&bg=%23222222&accent=%234ECDC4&text=%23ffffff&text2=%23a0a0a0&style=analog',
      bg: '#222222', text: '#ffffff', style: 'analog',
      form: ['#222222', '#4ECDC4', '#F5F5F5', '#9CA3AF'],
    },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const { page, api, context } = await openSettings({ storage: c.storage, answers: { get_config: appConfig({ theme: c.theme || 'dark' }) } });
      assert.deepEqual((await form(page)).colors, c.form);
      assert.deepEqual((await form(page)).style, [c.style]);
      await page.click('#clockCard');
      await until(() => api.commands('save_config').length === 1, 'save_config');
      assert.deepEqual(api.commands('save_config')[0].args, {
        newConfig: {
          version: '1.0.0',
          theme: 'dark',
          wallpaper_type: 'clock',
          wallpaper_url: c.address,
          components: [{
            id: 'clock-1', type_: 'clock', x: 50, y: 50, width: 300, height: 100,
            style: { fontSize: 72, color: c.text, fontFamily: 'Arial' },
            data: { format: '24h', showSeconds: true, mode: 'clock', style: c.style },
          }],
          background: { type_: 'color', value: c.bg },
        },
      });
      await until(async () => (await toastText(page)) === '时钟壁纸已应用到桌面', 'the toast');
      await page.clock.runFor(3000);
      assert.equal(await toastText(page), null);
      await context.close();
    });
  }

  it('a refused save shows its toast and changes nothing', async () => {
    const { page, logs, context } = await openSettings({ answers: { save_config: PageApi.reject('poisoned lock: another task failed inside') } });
    await page.click('#clockCard');
    await until(async () => (await toastText(page)) === '应用壁纸失败，请重试', 'the toast');
    assert.ok(logs.some((l) => l.startsWith('应用壁纸失败:')));
    assert.equal(await page.evaluate(() => localStorage.length), 0);
    await context.close();
  });
});

describe('clock settings: the timer', () => {
  const cases = [
    { fields: ['0', '75', '0'], duration: 4500, shown: '1小时15分' },
    { fields: ['0', '1', '30'], duration: 90, shown: '1分30秒' },
    { fields: ['', '', '45'], duration: 45, shown: '45秒' },
    { fields: ['2', '0', '5'], duration: 7205, shown: '2小时0分' },
  ];
  it('applies each length with its record, its keys and its toast', async () => {
    const { page, api, context } = await openSettings({ storage: { clockBgColor: '#0D1B2A', clockStyle: 'digital' } });
    for (const [i, c] of cases.entries()) {
      await page.click('#timerCard');
      assert.equal(await page.evaluate(() => document.getElementById('timerModal').classList.contains('open')), true);
      await page.fill('#timerHours', c.fields[0]);
      await page.fill('#timerMinutes', c.fields[1]);
      await page.fill('#timerSeconds', c.fields[2]);
      await page.click('#timerApply');
      await until(() => api.commands('save_config').length === i + 1, 'save_config');
      assert.deepEqual(api.commands('save_config')[i].args.newConfig, {
        version: '1.0.0',
        theme: 'dark',
        wallpaper_type: 'timer',
        wallpaper_url: `../clock/clock-display.html?mode=timer&duration=${c.duration}&autostart=true&bg=%230D1B2A&accent=%234ECDC4&text=%23ffffff&text2=%23a0a0a0`,
        components: [],
        background: { type_: 'color', value: '#0D1B2A' },
      });
      assert.deepEqual(await storage(page, ['timerDuration', 'timerAutoStart']), { timerDuration: String(c.duration), timerAutoStart: 'true' });
      await until(async () => (await toastText(page)) === `计时器已应用到桌面 (${c.shown})`, 'the toast');
      assert.equal(await page.evaluate(() => document.getElementById('timerModal').classList.contains('open')), false);
    }
    await context.close();
  });

  it('refuses no time at all and keeps the dialog open; presets fill the fields', async () => {
    const { page, api, context } = await openSettings();
    await page.click('#timerCard');
    for (const f of ['#timerHours', '#timerMinutes', '#timerSeconds']) await page.fill(f, '0');
    await page.click('#timerApply');
    await until(async () => (await toastText(page)) === '请设置有效的时间', 'the toast');
    assert.equal(await page.evaluate(() => document.getElementById('timerModal').classList.contains('open')), true);
    assert.equal(api.commands('save_config').length, 0);
    assert.deepEqual(await storage(page, ['timerDuration']), { timerDuration: null });
    await page.click('#timerPresets button:has-text("25分钟")');
    assert.deepEqual(await page.evaluate(() => ['timerHours', 'timerMinutes', 'timerSeconds'].map((id) => document.getElementById(id).value)), ['0', '25', '0']);
    await page.click('#timerCancel');
    assert.equal(await page.evaluate(() => document.getElementById('timerModal').classList.contains('open')), false);
    await context.close();
  });

  it('a refused save shows "应用失败，请重试" and the timer keys stay stored', async () => {
    const { page, logs, context } = await openSettings({ answers: { save_config: PageApi.reject('x') } });
    await page.click('#timerCard');
    await page.click('#timerApply');
    await until(async () => (await toastText(page)) === '应用失败，请重试', 'the toast');
    assert.ok(logs.some((l) => l.startsWith('应用计时器壁纸失败:')));
    assert.deepEqual(await storage(page, ['timerDuration', 'timerAutoStart']), { timerDuration: '300', timerAutoStart: 'true' });
    await context.close();
  });
});

describe('clock settings: leaving and the browser mode', () => {
  const cases = [
    { click: '#clockCard', to: '/clock/clock-display.html?mode=clock' },
    { click: '#timerCard', to: '/clock/clock-display.html?mode=timer' },
    { click: '#homeBtn', to: '/index.html' },
  ];
  for (const c of cases) {
    it(`in a browser ${c.click} opens ${c.to} after 100 ms`, async () => {
      const { page, context } = await openSettings({ desktop: false });
      await page.click(c.click);
      assert.equal(await page.evaluate(() => document.getElementById('loadingOverlay').classList.contains('show')), true);
      await page.clock.runFor(99);
      assert.ok(page.url().endsWith('/clock/clock.html'));
      await Promise.all([page.waitForURL((u) => u.href.endsWith(c.to)), page.clock.runFor(1)]);
      await context.close();
    });
  }

  it('inside the control page\'s frame the home button posts goBack', async () => {
    const opened = await openAt(env, '__fixtures__/host.html?src=/' + PAGE);
    const frame = await until(() => opened.page.mainFrame().childFrames()[0], 'the frame');
    await frame.waitForFunction(() => document.querySelectorAll('.preset-card').length === 10);
    await frame.click('#homeBtn');
    await until(async () => (await opened.page.evaluate(() => window.received)).length === 1, 'the message');
    assert.deepEqual(await opened.page.evaluate(() => window.received), [{ action: 'goBack' }]);
    await opened.context.close();
  });
});

describe('clock settings: styles, presets and colours', () => {
  it('stores a style at once; a preset stores its index and colours; saving keeps the preset', async () => {
    const { page, context } = await openSettings();
    await openTab(page, 'style');
    await page.click('.style-option[data-style="digital"]');
    assert.deepEqual(await storage(page, ['clockStyle']), { clockStyle: 'digital' });
    await page.click('.settings-tab[data-tab="theme"]');
    await page.click('.preset-card[data-index="2"]');
    assert.deepEqual(await storage(page, ['clockThemePreset', 'clockBgColor', 'clockAccentColor', 'clockTextColor', 'clockTextSecondary']), {
      clockThemePreset: '2', clockBgColor: '#1A1A2E', clockAccentColor: '#E94560', clockTextColor: '#F5F5F5', clockTextSecondary: '#A0A0A0',
    });
    assert.deepEqual((await form(page)).preset, ['2']);
    // A custom background colour through the picker, then "保存设置".
    await page.click('.color-field[data-field="customBgColor"]');
    await page.fill('.cp-hex', '#123456');
    await page.click('.cp-confirm');
    await page.click('#saveBtn');
    assert.equal(await page.evaluate(() => document.getElementById('settingsPanel').classList.contains('open')), false);
    assert.deepEqual(await storage(page, ['clockThemePreset', 'clockBgColor']), { clockThemePreset: '2', clockBgColor: '#123456' });
    await page.reload();
    await page.waitForFunction(() => document.querySelectorAll('.preset-card').length === 10);
    const f = await form(page);
    assert.deepEqual([f.colors, f.preset, f.style], [['#1A1A2E', '#E94560', '#F5F5F5', '#A0A0A0'], ['2'], ['digital']]);
    await context.close();
  });

  it('the picker: swatches and typed colours follow, "确定" takes the text unchecked, "取消" nothing', async () => {
    const { page, context } = await openSettings();
    await openTab(page, 'theme');
    const picker = () => page.evaluate(() => ({
      open: document.querySelector('.cp-overlay').classList.contains('open'),
      hex: document.querySelector('.cp-hex').value,
      preview: getComputedStyle(document.querySelector('.cp-preview')).backgroundColor,
      thumb: document.querySelector('.cp-hue-thumb').style.left,
    }));
    await page.click('.color-field[data-field="customAccentColor"]');
    let p = await picker();
    assert.equal(p.open, true);
    assert.equal(p.hex, '#4ecdc4');
    await page.click('.cp-swatch[data-color="#FF7675"]');
    p = await picker();
    assert.deepEqual([p.hex, p.preview], ['#FF7675', 'rgb(255, 118, 117)']);
    await page.fill('.cp-hex', '#00ff00');
    p = await picker();
    assert.deepEqual([p.preview, Math.round(parseFloat(p.thumb) * 100)], ['rgb(0, 255, 0)', 3333]);
    // A drag along the hue strip: the left end is hue 0 at the square's saturation and value.
    const strip = await page.locator('.cp-hue').boundingBox();
    await page.mouse.move(strip.x + 1, strip.y + strip.height / 2);
    await page.mouse.down();
    await page.mouse.move(strip.x - 50, strip.y + strip.height / 2);
    await page.mouse.up();
    assert.equal((await picker()).hex, '#ff0000');
    await page.click('.cp-cancel');
    assert.deepEqual((await form(page)).colors, ['#1A1A1D', '#4ECDC4', '#F5F5F5', '#9CA3AF']);
    await page.click('.color-field[data-field="customAccentColor"]');
    await page.fill('.cp-hex', '#12');
    await page.click('.cp-confirm');
    assert.equal((await picker()).open, false);
    assert.deepEqual((await form(page)).colors, ['#1A1A1D', '#12', '#F5F5F5', '#9CA3AF']);
    assert.equal(await page.evaluate(() => localStorage.getItem('clockAccentColor')), null);
    await context.close();
  });
});

describe('clock settings: background media', () => {
  async function choose(page, file) {
    await page.evaluate(({ name, type, size, text }) => {
      const input = document.getElementById('bgMediaInput');
      const dt = new DataTransfer();
      const body = text !== undefined ? [text] : [new Uint8Array(size)];
      dt.items.add(new File(body, name, { type }));
      input.files = dt.files;
      input.dispatchEvent(new Event('change'));
    }, file);
  }

  it('stores a picture, shows it and posts it to an open display', async () => {
    const { page, context } = await openSettings();
    const display = await sibling({ context }, env);
    await display.evaluate(() => {
      window.got = [];
      new BroadcastChannel('clock_bgmedia_channel').onmessage = (e) => window.got.push(e.data);
    });
    await openTab(page, 'theme');
    await page.click('#bgMediaSwitch');
    let f = await form(page);
    assert.deepEqual([f.mediaOn, f.mediaShown, f.preview], [true, true, '暂无背景媒体']);
    assert.equal(await page.evaluate(() => localStorage.getItem('clockUseBgMedia')), 'true');
    await page.setInputFiles('#bgMediaInput', { name: '山 <b>.png', mimeType: 'image/png', buffer: Buffer.from(PNG_DATA.split(',')[1], 'base64') });
    await until(async () => (await form(page)).previewElements.length === 1, 'the preview');
    f = await form(page);
    assert.deepEqual(f.previewElements, ['IMG:背景图片']);
    const record = await readRecord(page, 'ClockMediaDB', 'media', 'clockBg');
    assert.deepEqual(record, { id: 'clockBg', data: PNG_DATA, name: '山 <b>.png', type: 'image', timestamp: await page.evaluate(() => Date.now()) });
    assert.deepEqual(await storage(page, ['clockBgMediaName', 'clockBgMediaType']), { clockBgMediaName: '山 <b>.png', clockBgMediaType: 'image' });
    await until(() => display.evaluate(() => window.got.length === 1), 'the message');
    assert.deepEqual(await display.evaluate(() => window.got[0]), { type: 'bgMedia', data: PNG_DATA, mediaType: 'image' });
    await page.click('#bgMediaSwitch');
    f = await form(page);
    assert.deepEqual([f.mediaOn, f.mediaShown], [false, false]);
    assert.equal(await page.evaluate(() => localStorage.getItem('clockUseBgMedia')), 'false');
    await context.close();
  });

  it('refuses files over 80 MiB, whatever their type, and files that are neither picture nor video', async () => {
    const { page, dialogs, context } = await openSettings();
    await choose(page, { name: 'big.txt', type: 'text/plain', size: 83886081 });
    await choose(page, { name: 'doc.pdf', type: 'application/pdf', text: '%PDF' });
    await until(() => dialogs.length === 2, 'the alerts');
    assert.deepEqual(dialogs.map((d) => d.message), ['文件大小不能超过 80MB', '请选择有效的图片或视频文件']);
    assert.equal(await page.evaluate(() => document.getElementById('bgMediaInput').files.length), 0);
    assert.equal(await page.evaluate(() => localStorage.length), 0);
    await context.close();
  });

  it('a save that fails leaves the old background and its name; a reset deletes it but keeps the name', async () => {
    const { page, dialogs, logs, context } = await openSettings({ storage: { clockUseBgMedia: 'true', clockBgMediaName: 'old.png', clockBgMediaType: 'image', clockThemePreset: '4', clockStyle: 'flip' } });
    await writeRecord(page, 'ClockMediaDB', 'media', { id: 'clockBg', data: PNG_DATA, name: 'old.png', type: 'image', timestamp: 1 });
    await page.reload();
    await until(async () => (await form(page)).previewElements.length === 1, 'the stored picture');
    // Another page upgrades the database: this page lets its connection go.
    const other = await sibling({ context }, env);
    assert.deepEqual(await upgradeDatabase(other, 'ClockMediaDB', 2), ['opened']);
    await page.setInputFiles('#bgMediaInput', { name: 'new.png', mimeType: 'image/png', buffer: Buffer.from('not really a picture') });
    await until(() => dialogs.length === 1, 'the alert');
    assert.equal(dialogs[0].message, '保存失败，请重试');
    assert.ok(logs.some((l) => l.startsWith('保存背景媒体失败:') && l.includes('Database not initialized')), logs.join('\n'));
    assert.equal((await readRecord(other, 'ClockMediaDB', 'media', 'clockBg')).name, 'old.png');
    assert.deepEqual(await storage(page, ['clockBgMediaName', 'clockBgMediaType']), { clockBgMediaName: 'old.png', clockBgMediaType: 'image' });

    // Back to a database of this version holding the picture.
    assert.deepEqual(await deleteDatabase(other, 'ClockMediaDB'), ['deleted']);
    await writeRecord(other, 'ClockMediaDB', 'media', { id: 'clockBg', data: PNG_DATA, name: 'old.png', type: 'image', timestamp: 1 });
    await page.reload();
    await page.waitForFunction(() => document.querySelectorAll('.preset-card').length === 10);
    await until(async () => (await form(page)).previewElements.length === 1, 'the stored picture again');
    await openTab(page, 'theme');
    await page.click('#resetBtn');
    const f = await form(page);
    assert.deepEqual([f.colors, f.preset, f.style, f.mediaOn, f.mediaShown, f.preview], [['#1A1A1D', '#4ECDC4', '#F5F5F5', '#9CA3AF'], [], ['simple'], false, false, '暂无背景媒体']);
    assert.equal(await page.evaluate(() => document.getElementById('settingsPanel').classList.contains('open')), true);
    const keys = ['clockStyle', 'clockBgColor', 'clockThemePreset', 'clockUseBgMedia', 'clockBgMediaType', 'clockBgMediaName'];
    assert.deepEqual(await storage(page, keys), { clockStyle: null, clockBgColor: null, clockThemePreset: null, clockUseBgMedia: null, clockBgMediaType: null, clockBgMediaName: 'old.png' });
    await until(async () => (await readRecord(other, 'ClockMediaDB', 'media', 'clockBg')) === null, 'the deleted record');
    // The factory reset deletes the database although this page holds it open.
    assert.deepEqual(await deleteDatabase(other, 'ClockMediaDB'), ['deleted']);
    await context.close();
  });

  it('names, stored or chosen, are shown as text', async () => {
    const { page, context } = await openSettings({ storage: { clockUseBgMedia: 'true', clockBgMediaName: MARKUP } });
    await until(async () => (await form(page)).preview.startsWith('已选择: '), 'the name');
    const f = await form(page);
    assert.deepEqual([f.preview, f.previewElements, f.mediaOn], ['已选择: ' + MARKUP, [], true]);
    assert.equal(await page.evaluate(() => window.hacked), undefined);
    await context.close();
  });
});

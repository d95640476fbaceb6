'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startEnv, until } = require('../support/browser');
const { PageApi } = require('../support/page-api');
const { appConfig } = require('../support/records');

const PAGE = 'bilibili/bilibili.html';
const NOW = new Date('2026-05-04T10:00:00Z');
const SITE = 'https://www.site.example';
let env;
let player;
before(async () => {
  env = await startEnv();
  // The player frame loads from our own test server (a missing page is enough).
  player = env.origin + '/__fixtures__/player';
});
after(async () => {
  await env.close();
});

async function openEmbed(options = {}) {
  const answers = { get_config: appConfig(), save_config: null, open_video_browser: null, ...(options.answers || {}) };
  const opened = await env.open(PAGE, {
    clock: NOW,
    ...options,
    answers: options.desktop === false ? {} : answers,
    settings: { bili_www: SITE, bili_player: player + '/', ...(options.settings || {}) },
  });
  if (options.desktop !== false) await until(() => opened.api.commands('get_config').length === 1, 'the theme read');
  return opened;
}

function view(page) {
  return page.evaluate(() => {
    const frame = document.querySelector('#playerContainer iframe');
    const toast = document.querySelector('.toast');
    return {
      toast: toast ? toast.textContent : null,
      frames: document.querySelectorAll('#playerContainer iframe').length,
      src: frame ? frame.getAttribute('src') : null,
      sandbox: frame ? frame.getAttribute('sandbox') : null,
      previewShown: getComputedStyle(document.getElementById('previewSection')).display !== 'none',
      applyShown: getComputedStyle(document.getElementById('applySection')).display !== 'none',
      theme: document.documentElement.getAttribute('data-theme'),
    };
  });
}

async function preview(page, text, { enter = false } = {}) {
  await page.fill('#videoUrl', text);
  if (enter) await page.press('#videoUrl', 'Enter');
  else await page.click('#previewBtn');
}

// The apply section is hidden until a preview: its buttons are pressed from the page.
const press = (page, id) => page.evaluate((i) => document.getElementById(i).click(), id);

const previewAddress = (bvid) => `${player}/player.html?bvid=${bvid}&page=1&high_quality=1&danmaku=0&autoplay=1`;

describe('Bilibili embed page: reading the BV id', () => {
  const cases = [
    { input: 'BV1xx411c7mD', bvid: 'BV1xx411c7mD' },
    { input: '  https://www.bilibili.com/video/BV1xx411c7mD?p=2&t=30  ', bvid: 'BV1xx411c7mD' },
    { input: '看这个 BV1Ab411c7mDxyz 很好看', bvid: 'BV1Ab411c7mD' },
    { input: 'BV1xx BV1xx411c7mD', bvid: 'BV1xx411c7mD' },
    { input: 'https://b23.tv/Ab12Cd3', toast: '无法识别视频链接，请检查链接格式' },
    { input: 'BV1xx411c7', toast: '无法识别视频链接，请检查链接格式' },
    { input: 'bv1xx411c7mD', toast: '无法识别视频链接，请检查链接格式' },
    { input: '   ', toast: '请输入视频链接' },
    { input: '', toast: '请输入视频链接' },
  ];
  it('previews what holds an id, refuses the rest before any command', async () => {
    const { page, api, context } = await openEmbed();
    for (const c of cases) {
      await page.evaluate(() => document.getElementById('playerContainer').replaceChildren());
      await preview(page, c.input);
      const v = await view(page);
      if (c.bvid) {
        assert.equal(v.toast, '视频加载中...', c.input);
        assert.equal(v.src, previewAddress(c.bvid), c.input);
      } else {
        assert.equal(v.toast, c.toast, c.input);
        assert.equal(v.frames, 0, c.input);
      }
    }
    assert.deepEqual(api.calls.filter((c) => c.kind === 'invoke').map((c) => c.name), ['get_config']);
    await context.close();
  });

  it('the preview frame: sections shown, sandboxed, no mute, replaced by the next preview; Enter previews too', async () => {
    const { page, context } = await openEmbed();
    let v = await view(page);
    assert.equal(v.previewShown || v.applyShown, false);
    await preview(page, 'BV1xx411c7mD', { enter: true });
    v = await view(page);
    assert.equal(v.previewShown && v.applyShown, true);
    assert.equal(v.sandbox, 'allow-scripts allow-same-origin allow-popups allow-popups-to-escape-sandbox');
    assert.ok(!v.src.includes('mute'));
    await preview(page, 'BV1Ab411c7mD');
    v = await view(page);
    assert.equal(v.frames, 1);
    assert.equal(v.src, previewAddress('BV1Ab411c7mD'));
    const hint = await page.evaluate(() => ({
      placeholder: document.getElementById('videoUrl').placeholder,
      format: document.getElementById('formatHint').textContent,
    }));
    assert.deepEqual(hint, {
      placeholder: `粘贴哔哩哔哩视频链接，例如：${SITE}/video/BV1xx411c7mD`,
      format: `支持格式：${SITE}/video/BVxxxxx`,
    });
    await context.close();
  });
});

describe('Bilibili embed page: applying', () => {
  const record = (bvid, theme) => ({
    version: '1.0.0',
    theme,
    wallpaper_type: 'bilibili',
    wallpaper_url: previewAddress(bvid) + '&mute=1',
    components: [],
    background: { type_: 'color', value: '#000000' },
  });

  it('before a preview nothing is saved; after one the muted player of the last id', async () => {
    const { page, api, context } = await openEmbed();
    await press(page, 'applyBtn');
    assert.equal((await view(page)).toast, '请先预览视频');
    assert.equal(api.commands('save_config').length, 0);
    await preview(page, 'BV1xx411c7mD');
    await preview(page, 'https://www.bilibili.com/video/BV1Ab411c7mD');
    await page.click('#applyBtn');
    await until(() => api.commands('save_config').length === 1);
    assert.deepEqual(api.commands('save_config')[0].args, { newConfig: record('BV1Ab411c7mD', 'dark') });
    await until(async () => (await view(page)).toast === '已应用到壁纸！');
    await context.close();
  });

  it('a light theme is saved as light, and the page stays light', async () => {
    const { page, api, context } = await openEmbed({ answers: { get_config: appConfig({ theme: 'light' }) } });
    assert.equal((await view(page)).theme, null);
    await preview(page, 'BV1xx411c7mD');
    await page.click('#applyBtn');
    await until(() => api.commands('save_config').length === 1);
    assert.equal(api.commands('save_config')[0].args.newConfig.theme, 'light');
    await context.close();
  });

  it('a failed save shows its toast; a failed theme read leaves the light theme', async () => {
    const fail = PageApi.reject('保存配置失败: disk full');
    const { page, logs, context } = await openEmbed({ answers: { save_config: fail, get_config: fail } });
    await until(() => logs.some((l) => l.startsWith('获取主题失败:')));
    assert.equal((await view(page)).theme, null);
    await preview(page, 'BV1xx411c7mD');
    await page.click('#applyBtn');
    await until(async () => (await view(page)).toast === '应用失败，请重试');
    await context.close();
  });

  it('in a browser: the desktop notice, and dark only when "theme" holds "dark"', async () => {
    for (const [storage, dark] of [[null, false], [{ theme: 'light' }, false], [{ theme: 'dark' }, true]]) {
      const { page, context } = await openEmbed({ desktop: false, storage });
      await until(async () => (await view(page)).theme === (dark ? 'dark' : null), 'the theme ' + JSON.stringify(storage));
      await preview(page, 'BV1xx411c7mD');
      await page.click('#applyBtn');
      assert.equal((await view(page)).toast, '桌面端功能，请在 Velmora 桌面版中使用');
      await context.close();
    }
  });
});

describe('Bilibili embed page: the site', () => {
  it('"在B站打开" opens the video page built from the id in the program\'s window, never the field text', async () => {
    const { page, api, context } = await openEmbed();
    await press(page, 'openBtn');
    assert.equal((await view(page)).toast, '请先输入视频链接');
    await preview(page, 'javascript:alert(1)//BV1xx411c7mD');
    await page.click('#openBtn');
    await until(() => api.commands('open_video_browser').length === 1);
    assert.deepEqual(api.commands('open_video_browser')[0].args, { url: `${SITE}/video/BV1xx411c7mD` });
    api.answer('open_video_browser', PageApi.reject('URL解析失败: empty host'));
    await page.click('#openBtn');
    await until(async () => (await view(page)).toast === '打开失败，请重试');
    await context.close();
  });
});

describe('Bilibili embed page: hosts of another scheme', () => {
  // A host setting (endpoints.json is a file beside the data) that would run in our origin.
  const HOSTILE = "javascript:parent.eval(\"window.__VELMORA__.core.invoke('get_windows_version')\")//";
  it('a player of another scheme is never framed, saved or opened, and the console says why', async () => {
    const { page, api, logs, context } = await openEmbed({ settings: { bili_player: HOSTILE, bili_www: HOSTILE } });
    await preview(page, 'BV1xx411c7mD');
    const v = await view(page);
    assert.equal(v.toast, '播放器地址无效，无法预览');
    assert.equal(v.frames, 0);
    assert.equal(v.previewShown, false);
    assert.ok(logs.includes('拒绝加载播放器: 地址的协议 javascript: 不是 http(s)，也不是本程序的页面'), logs.join('\n'));
    await press(page, 'applyBtn');
    assert.equal((await view(page)).toast, '请先预览视频');
    await page.waitForTimeout(300);
    assert.deepEqual(api.commands().map((c) => c.name), ['get_config']);
    await context.close();
  });

  it('a site page of another scheme is not opened', async () => {
    const { page, api, logs, context } = await openEmbed({ settings: { bili_www: HOSTILE } });
    await preview(page, 'BV1xx411c7mD');
    await press(page, 'openBtn');
    assert.equal((await view(page)).toast, '打开失败，请重试');
    assert.ok(logs.includes('拒绝打开视频页面: 地址的协议 javascript: 不是 http(s)，也不是本程序的页面'));
    assert.equal(api.commands('open_video_browser').length, 0);
    await context.close();
  });
});

'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startEnv, until } = require('../support/browser');
const { PageApi } = require('../support/page-api');
const { appConfig } = require('../support/records');

const PAGE = 'bilibili/sync.html';
const NOW = new Date('2026-05-04T10:00:00Z');
const SETTINGS = {
  bili_www: 'https://www.site.example',
  youtube_www: 'https://tube.example/',
  iqiyi_www: 'https://qiyi.example',
  tencent_video: 'https://qq.example',
  mgtv_www: 'https://mango.example',
};
const VIDEO = 'https://www.site.example/video/BV1xx411c7mD?p=1';
let env;
before(async () => {
  env = await startEnv();
});
after(async () => {
  await env.close();
});

const COMMANDS = {
  open_video_browser: null,
  close_bilibili_browser: null,
  check_bilibili_window_status: true,
  detect_current_video: [VIDEO, 'BV1xx411c7mD'],
  sync_bilibili_to_wallpaper: null,
  enable_wallpaper_interaction: null,
  disable_wallpaper_interaction: null,
  save_bilibili_mode: null,
  reset_wallpaper_window: null,
  save_config: null,
};

// The page with a stopped clock; its load (theme, restore, subscription) done.
async function openSync({ config = appConfig(), answers = {}, desktop = true, storage = null, settings = {} } = {}) {
  const opened = await env.open(PAGE, {
    clock: NOW,
    desktop,
    storage,
    settings: { ...SETTINGS, ...settings },
    answers: desktop ? { get_config: config, ...COMMANDS, ...answers } : {},
  });
  if (desktop) await until(() => opened.api.listens('bilibili-video-detected').length === 1, 'the subscription');
  opened.names = () => opened.api.calls.filter((c) => c.kind === 'invoke').map((c) => c.name);
  return opened;
}

function view(page) {
  return page.evaluate(() => {
    const chip = document.getElementById('modeChip');
    const open = document.getElementById('openBtn');
    const toast = document.querySelector('.toast');
    return {
      chip: chip.textContent,
      chipClass: [...chip.classList].filter((c) => c !== 'mode-chip').join(' '),
      normal: document.getElementById('normalModeBtn').classList.contains('active'),
      interactive: document.getElementById('interactiveModeBtn').classList.contains('active'),
      open: (open.disabled ? 'disabled ' : '') + open.textContent,
      card: getComputedStyle(document.getElementById('detectedCard')).display !== 'none',
      detected: document.getElementById('detectedUrl').textContent,
      toast: toast ? toast.textContent : null,
      toastKind: toast ? [...toast.classList].filter((c) => c !== 'toast' && c !== 'show').join(' ') : null,
      loading: document.getElementById('loading').classList.contains('show')
        ? document.getElementById('loadingText').textContent
        : null,
      theme: document.documentElement.getAttribute('data-theme'),
    };
  });
}

async function waitToast(page, text) {
  await until(async () => (await view(page)).toast === text, `the toast "${text}"`);
}

describe('sync page: the state rebuilt from get_config', () => {
  const cases = [
    { name: 'a Bilibili page, interactive', config: { wallpaper_type: 'bilibili_video', bilibili_mode: 'interactive' }, chip: '交互模式', interactive: true, toast: '已恢复哔哩哔哩状态' },
    { name: 'the embedded player, no mode', config: { wallpaper_type: 'bilibili', bilibili_mode: null }, chip: '普通模式', normal: true, toast: '已恢复哔哩哔哩状态' },
    { name: 'an unknown mode counts as normal', config: { wallpaper_type: 'bilibili', bilibili_mode: 'other' }, chip: '普通模式', normal: true, toast: '已恢复哔哩哔哩状态' },
    { name: 'a clock: nothing restored', config: { wallpaper_type: 'clock', bilibili_mode: 'interactive' }, chip: '未开启', toast: null },
    { name: 'a video page of another platform: nothing restored', config: { wallpaper_type: 'video' }, chip: '未开启', toast: null },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const { page, context } = await openSync({ config: appConfig(c.config) });
      const v = await view(page);
      assert.equal(v.chip, c.chip);
      assert.equal(v.normal, Boolean(c.normal));
      assert.equal(v.interactive, Boolean(c.interactive));
      assert.equal(v.toast, c.toast);
      assert.equal(v.open, '打开视频平台');
      await context.close();
    });
  }

  it('the theme: dark from the record, light stays when get_config fails', async () => {
    let opened = await openSync({ config: appConfig({ theme: 'dark' }) });
    assert.equal((await view(opened.page)).theme, 'dark');
    await opened.context.close();
    opened = await openSync({ config: PageApi.reject('poisoned lock: another task failed inside') });
    assert.equal((await view(opened.page)).theme, null);
    assert.ok(opened.logs.some((l) => l.startsWith('获取主题失败:')));
    await opened.context.close();
  });
});

describe('sync page: with the feature off', () => {
  it('the mode buttons and the switch-off only show their notices', async () => {
    const { page, names, context } = await openSync();
    for (const [button, toast] of [['#normalModeBtn', '请先开启哔哩哔哩'], ['#interactiveModeBtn', '请先开启哔哩哔哩'], ['#disableBtn', '哔哩哔哩未开启']]) {
      await page.click(button);
      assert.equal((await view(page)).toast, toast);
    }
    await page.click('#detectBtn');
    assert.equal((await view(page)).toast, '请先打开哔哩哔哩视频选择界面');
    await page.evaluate(() => document.getElementById('syncBtn').click());
    assert.equal((await view(page)).toast, '请先选择视频');
    assert.deepEqual(names(), ['get_config']);
    await context.close();
  });

  it('in a browser nothing calls the program', async () => {
    const { page, context } = await openSync({ desktop: false, storage: { theme: 'dark' } });
    assert.equal((await view(page)).theme, 'dark');
    for (const [button, toast] of [['#openBtn', '桌面端功能，请在 Velmora 桌面版中使用'], ['#closeBrowserBtn', '桌面端功能'], ['#resetBtn', '桌面端功能'], ['#detectBtn', '桌面端功能，请在 Velmora 桌面版中使用']]) {
      await page.click(button);
      assert.equal((await view(page)).toast, toast, button);
    }
    await context.close();
  });
});

describe('sync page: the platforms and the browser window', () => {
  it('a platform chosen from the list is the one opened; the cover goes 800 ms later', async () => {
    const { page, api, context } = await openSync();
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#platformList li')].map((li) => li.textContent)),
      ['哔哩哔哩', 'YouTube', '爱奇艺', '腾讯视频', '芒果TV']);
    await page.click('#platformCurrent');
    await page.click('#platformList li:nth-child(2)');
    let v = await view(page);
    assert.equal(v.toast, '已选择：YouTube');
    assert.equal(await page.evaluate(() => document.getElementById('platformLogo').getAttribute('src')), 'logos/youtube.svg');
    assert.equal(await page.evaluate(() => document.getElementById('platformList').classList.contains('hidden')), true);

    await page.click('#openBtn');
    await waitToast(page, 'YouTube视频选择界面已打开');
    assert.deepEqual(api.commands('open_video_browser').map((c) => c.args), [{ url: 'https://tube.example/' }]);
    v = await view(page);
    assert.equal(v.open, 'disabled 视频选择界面已开启');
    assert.equal(v.chip, '普通模式');
    assert.equal(v.loading, '正在打开YouTube...');
    await page.clock.runFor(799);
    assert.equal((await view(page)).loading, '正在打开YouTube...');
    await page.clock.runFor(1);
    assert.equal((await view(page)).loading, null);
    await context.close();
  });

  it('the list closes on a click outside it', async () => {
    const { page, context } = await openSync();
    await page.click('#platformCurrent');
    assert.equal(await page.evaluate(() => document.getElementById('platformList').classList.contains('hidden')), false);
    await page.click('h2');
    assert.equal(await page.evaluate(() => document.getElementById('platformList').classList.contains('hidden')), true);
    await context.close();
  });

  it('a platform whose address setting is of another scheme is not opened', async () => {
    const { page, api, logs, context } = await openSync({ settings: { youtube_www: 'data:text/html,<p>x</p>' } });
    await page.click('#platformCurrent');
    await page.click('#platformList li:nth-child(2)');
    await page.click('#openBtn');
    await waitToast(page, '打开失败，请重试');
    assert.equal(api.commands('open_video_browser').length, 0);
    assert.equal((await view(page)).open, '打开视频平台');
    assert.ok(logs.some((l) => l.startsWith('打开失败，请重试 Error: 拒绝打开视频平台: 地址的协议 data: 不是 http(s)')), logs.join('\n'));
    await context.close();
  });

  it('a failed opening keeps the button and shows its toast', async () => {
    const { page, context } = await openSync({ answers: { open_video_browser: PageApi.reject('URL解析失败: empty host') } });
    await page.click('#openBtn');
    await waitToast(page, '打开失败，请重试');
    assert.equal((await view(page)).open, '打开视频平台');
    await context.close();
  });

  it('the presence poll runs every 2 s only while the window counts as open', async () => {
    let present = true;
    const { page, api, context } = await openSync({ answers: { check_bilibili_window_status: () => present } });
    await page.clock.runFor(6000);
    assert.equal(api.commands('check_bilibili_window_status').length, 0);
    await page.click('#openBtn');
    await waitToast(page, '哔哩哔哩视频选择界面已打开');
    await page.clock.runFor(2000);
    await until(() => api.commands('check_bilibili_window_status').length === 1);
    assert.equal((await view(page)).open, 'disabled 视频选择界面已开启');
    // The window goes: the next answer is false.
    await api.emit('bilibili-video-detected', { url: VIDEO, bvid: 'BV1xx411c7mD' });
    present = false;
    await page.clock.runFor(2000);
    await waitToast(page, '视频选择界面已关闭');
    const v = await view(page);
    assert.equal(v.open, '打开视频平台');
    assert.equal(v.card, false);
    assert.equal(v.chip, '普通模式');
    await page.clock.runFor(6000);
    assert.equal(api.commands('check_bilibili_window_status').length, 2);
    await context.close();
  });

  it('the close button closes the window, keeps the detected video, and the open button is back', async () => {
    const { page, api, context } = await openSync();
    await page.click('#platformCurrent');
    await page.click('#platformList li:nth-child(5)');
    await page.click('#openBtn');
    await waitToast(page, '芒果TV视频选择界面已打开');
    await api.emit('bilibili-video-detected', { url: VIDEO, bvid: 'BV1xx411c7mD' });
    await page.clock.runFor(800);
    await page.click('#closeBrowserBtn');
    await waitToast(page, '视频选择界面已关闭');
    const v = await view(page);
    assert.equal(v.open, '打开视频平台');
    assert.equal(v.card, true);
    assert.equal(api.commands('close_bilibili_browser').length, 1);
    // Closed: the poll asks no more, detection needs the window again.
    await page.clock.runFor(4000);
    assert.equal(api.commands('check_bilibili_window_status').length, 0);
    await page.click('#detectBtn');
    assert.equal((await view(page)).toast, '请先打开哔哩哔哩视频选择界面');

    api.answer('close_bilibili_browser', PageApi.reject('关闭失败: window not found'));
    await page.click('#closeBrowserBtn');
    await waitToast(page, '关闭失败');
    await context.close();
  });

  it('page reset', async () => {
    const { page, api, context } = await openSync();
    await page.click('#resetBtn');
    await waitToast(page, '壁纸已复位');
    assert.equal((await view(page)).loading, '正在复位壁纸...');
    await page.clock.runFor(800);
    assert.equal((await view(page)).loading, null);
    api.answer('reset_wallpaper_window', PageApi.reject('重置失败'));
    await page.click('#resetBtn');
    await waitToast(page, '复位失败，请重试');
    await context.close();
  });
});

describe('sync page: detecting and syncing', () => {
  async function opened(options) {
    const o = await openSync(options);
    await o.page.click('#openBtn');
    await waitToast(o.page, '哔哩哔哩视频选择界面已打开');
    await o.page.clock.runFor(800);
    return o;
  }

  it('a detected video is shown as text and synced in interactive mode; hiding it shows the mode again', async () => {
    const markup = 'https://www.site.example/video/BV1xx411c7mD?<img src=x onerror="window.hacked=1">';
    const { page, api, context } = await opened({
      config: appConfig({ wallpaper_type: 'bilibili_video', bilibili_mode: 'interactive' }),
      answers: { detect_current_video: [markup, 'BV1xx411c7mD'] },
    });
    // Opening sets the normal mode; switch to interactive first.
    await page.click('#interactiveModeBtn');
    await waitToast(page, '已切换到交互模式，可以直接在壁纸上操作');
    await page.clock.runFor(500);
    await page.click('#detectBtn');
    await waitToast(page, '检测到视频页面！');
    let v = await view(page);
    assert.equal(v.toastKind, 'video');
    assert.equal(v.card, true);
    assert.equal(v.detected, markup);
    assert.equal(v.chip, '检测到视频');
    assert.equal(v.chipClass, 'detected');
    assert.equal(await page.evaluate(() => document.querySelectorAll('#detectedCard img').length), 0);
    assert.equal(v.loading, '正在检测视频...');
    await page.clock.runFor(500);

    await page.click('#syncBtn');
    await waitToast(page, '视频已同步到壁纸！');
    assert.deepEqual(api.commands('sync_bilibili_to_wallpaper').map((c) => c.args), [{ bvid: 'BV1xx411c7mD', mode: 'interactive' }]);
    v = await view(page);
    assert.equal(v.toastKind, 'success');
    assert.equal(v.card, false);
    assert.equal(v.chip, '交互模式');
    assert.equal(await page.evaluate(() => window.hacked), undefined);
    await context.close();
  });

  it('detection failures show the error text, an empty one the page\'s own; a failed sync keeps the video', async () => {
    const { page, api, logs, context } = await opened({ answers: { detect_current_video: PageApi.reject('当前页面不是视频页面') } });
    await page.click('#detectBtn');
    await waitToast(page, '当前页面不是视频页面');
    // The console carries the text, never the source of the function that made it.
    assert.deepEqual(logs.filter((l) => l.includes('当前页面不是视频页面')), ['当前页面不是视频页面']);
    await page.clock.runFor(500);
    api.answer('detect_current_video', PageApi.reject(''));
    await page.click('#detectBtn');
    await waitToast(page, '未检测到视频页面');
    await page.clock.runFor(500);
    assert.equal((await view(page)).card, false);

    api.answer('detect_current_video', [VIDEO, 'BV1xx411c7mD']);
    api.answer('sync_bilibili_to_wallpaper', PageApi.reject('保存配置失败: disk full'));
    await page.click('#detectBtn');
    await waitToast(page, '检测到视频页面！');
    await page.clock.runFor(500);
    await page.click('#syncBtn');
    await waitToast(page, '同步失败，请重试');
    assert.ok(logs.includes('同步失败，请重试 保存配置失败: disk full'), logs.join('\n'));
    assert.equal((await view(page)).card, true);
    assert.deepEqual(api.commands('sync_bilibili_to_wallpaper')[0].args, { bvid: 'BV1xx411c7mD', mode: 'normal' });
    await context.close();
  });

  it('the detection event shows the video; a payload without bvid is ignored', async () => {
    const { page, api, context } = await openSync();
    await api.emit('bilibili-video-detected', { url: VIDEO });
    assert.equal((await view(page)).card, false);
    await api.emit('bilibili-video-detected', { url: VIDEO, bvid: 'BV1xx411c7mD' });
    const v = await view(page);
    assert.equal(v.card, true);
    assert.equal(v.detected, VIDEO);
    assert.equal(v.toast, '检测到视频页面，点击"同步到壁纸"应用');
    await context.close();
  });
});

describe('sync page: modes and switching off', () => {
  const restored = (mode) => appConfig({ wallpaper_type: 'bilibili_video', bilibili_mode: mode });

  it('switching calls the wallpaper and stores the mode; the mode already shown only says so', async () => {
    const { page, api, names, context } = await openSync({ config: restored('normal') });
    await page.click('#normalModeBtn');
    assert.equal((await view(page)).toast, '已经是普通模式');
    assert.deepEqual(names(), ['get_config']);
    await page.click('#interactiveModeBtn');
    await waitToast(page, '已切换到交互模式，可以直接在壁纸上操作');
    await page.clock.runFor(500);
    assert.equal((await view(page)).chip, '交互模式');
    await page.click('#interactiveModeBtn');
    assert.equal((await view(page)).toast, '已经是交互模式');
    await page.click('#normalModeBtn');
    await waitToast(page, '已切换到普通模式，桌面图标可以访问');
    assert.deepEqual(names(), ['get_config', 'enable_wallpaper_interaction', 'save_bilibili_mode',
      'disable_wallpaper_interaction', 'save_bilibili_mode']);
    assert.deepEqual(api.commands('save_bilibili_mode').map((c) => c.args.mode), ['interactive', 'normal']);
    await context.close();
  });

  it('a failed switch keeps the mode; a failed mode save only reaches the console', async () => {
    const { page, api, logs, context } = await openSync({
      config: restored('normal'),
      answers: { enable_wallpaper_interaction: PageApi.reject('启用交互失败'), save_bilibili_mode: PageApi.reject('x') },
    });
    await page.click('#interactiveModeBtn');
    await waitToast(page, '切换失败，请重试');
    await page.clock.runFor(500);
    assert.equal((await view(page)).chip, '普通模式');
    assert.equal(api.commands('save_bilibili_mode').length, 0);
    api.answer('enable_wallpaper_interaction', null);
    await page.click('#interactiveModeBtn');
    await waitToast(page, '已切换到交互模式，可以直接在壁纸上操作');
    assert.ok(logs.some((l) => l.startsWith('保存模式失败:')));
    await context.close();
  });

  it('switching off closes the window, leaves interactive mode and saves the clock record', async () => {
    const { page, api, names, context } = await openSync({ config: restored('interactive') });
    await page.click('#openBtn');
    await waitToast(page, '哔哩哔哩视频选择界面已打开');
    await page.clock.runFor(800);
    await page.click('#interactiveModeBtn');
    await waitToast(page, '已切换到交互模式，可以直接在壁纸上操作');
    await page.clock.runFor(500);
    await api.emit('bilibili-video-detected', { url: VIDEO, bvid: 'BV1xx411c7mD' });
    const before = names().length;
    await page.click('#disableBtn');
    await waitToast(page, '哔哩哔哩已关闭');
    assert.deepEqual(names().slice(before), ['close_bilibili_browser', 'disable_wallpaper_interaction', 'save_config']);
    assert.deepEqual(api.commands('save_config')[0].args, {
      newConfig: {
        version: '1.0.0', theme: 'dark', wallpaper_type: 'clock', wallpaper_url: null, components: [],
        background: { type_: 'color', value: '#1A1A1D' },
      },
    });
    const v = await view(page);
    assert.equal(v.chip, '未开启');
    assert.equal(v.card, false);
    assert.equal(v.open, '打开视频平台');
    await page.clock.runFor(500);
    assert.equal((await view(page)).loading, null);
    await page.click('#normalModeBtn');
    assert.equal((await view(page)).toast, '请先开启哔哩哔哩');
    await context.close();
  });

  it('a failure on the way stops there and says so', async () => {
    const { page, names, context } = await openSync({
      config: restored('interactive'),
      answers: { disable_wallpaper_interaction: PageApi.reject('恢复失败') },
    });
    await page.click('#disableBtn');
    await waitToast(page, '关闭失败，请重试');
    assert.deepEqual(names(), ['get_config', 'disable_wallpaper_interaction']);
    assert.equal((await view(page)).chip, '交互模式');
    await context.close();
  });
});

'use strict';
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { until } = require('../support/browser');
const { PageApi } = require('../support/page-api');
const { appConfig } = require('../support/records');
const { withAccountEnv } = require('../support/account-env');
const control = require('../support/control-page');

let env;
let service;
withAccountEnv((started) => ({ env, service } = started));
const openControl = (options) => control.openControl(env, service, options);
const { view, clickCard, postFromFrame } = control;

describe('control page: theme', () => {
  const cases = [
    { name: 'desktop, light stored', desktop: true, answers: { get_config: appConfig({ theme: 'light' }) }, theme: null, sun: false },
    { name: 'desktop, dark stored', desktop: true, answers: { get_config: appConfig({ theme: 'dark' }) }, theme: 'dark', sun: true },
    { name: 'desktop, get_config fails', desktop: true, answers: { get_config: PageApi.reject('poisoned lock: another task failed inside') }, theme: 'dark', sun: true },
    { name: 'browser, light stored', desktop: false, storage: { theme: 'light' }, theme: null, sun: false },
    { name: 'browser, nothing stored', desktop: false, theme: 'dark', sun: true },
  ];
  for (const c of cases) {
    it(`at load: ${c.name}`, async () => {
      const { page, context } = await openControl(c);
      const v = await view(page);
      assert.equal(v.theme, c.theme);
      assert.equal(v.sun, c.sun);
      await context.close();
    });
  }

  it('the theme button flips and saves, through save_theme on the desktop', async () => {
    const { page, api, context } = await openControl();
    await page.click('#themeToggle');
    assert.equal((await view(page)).theme, null);
    await page.click('#themeToggle');
    assert.equal((await view(page)).theme, 'dark');
    await until(() => api.commands('save_theme').length === 2);
    assert.deepEqual(api.commands('save_theme').map((c) => c.args), [{ theme: 'light' }, { theme: 'dark' }]);
    await context.close();
  });

  it('the theme button writes the "theme" key in a browser', async () => {
    const { page, context } = await openControl({ desktop: false });
    await page.click('#themeToggle');
    assert.equal(await page.evaluate(() => localStorage.getItem('theme')), 'light');
    assert.equal((await view(page)).sun, false);
    await context.close();
  });
});

describe('control page: opening pages into the frame and back', () => {
  const CARDS = [
    ['时钟', 'clock/clock.html'],
    ['倒计时', 'countdown/countdown.html'],
    ['天气壁纸', 'weather/weather.html'],
    ['自定义壁纸', 'custom/custom.html'],
    ['哔哩哔哩视频', 'bilibili/bilibili.html'],
    ['视频平台同步', 'bilibili/sync.html'],
    ['B站视频下载', 'bili-downloader/index.html'],
    ['粒子壁纸', 'particle/index.html'],
  ];

  it('each card opens its page in the one frame, 600 ms after the click plus 100 ms', async () => {
    const { page, context } = await openControl();
    for (const [title, path] of CARDS) {
      await clickCard(page, title);
      await page.clock.runFor(599);
      assert.equal((await view(page)).loading, false, title);
      await page.clock.runFor(1);
      assert.equal((await view(page)).loading, true, title);
      await page.clock.runFor(100);
      const v = await view(page);
      assert.equal(v.frameSrc, `${env.origin}/${path}`, title);
      assert.equal(v.frame, true);
      assert.equal(v.home, false);
      assert.equal(v.frames, 1);
      await postFromFrame(page, 'goBack');
      await until(async () => (await view(page)).home, 'home view');
    }
    await context.close();
  });

  it('the cards come in 100 ms apart and leave one after another, 50 ms apart', async () => {
    const { page, context } = await openControl();
    const opacities = () => page.evaluate(() => Array.from(document.querySelectorAll('.card')).map((c) => c.style.opacity));
    await page.clock.runFor(350);
    assert.deepEqual(await opacities(), ['1', '1', '1', '0', '0', '0', '0', '0', '0']);
    await page.clock.runFor(650);
    await clickCard(page, '时钟');
    await page.clock.runFor(200);
    assert.deepEqual(await opacities(), ['0', '0', '0', '0', '0', '1', '1', '1', '1']);
    await context.close();
  });

  const MESSAGES = [
    { data: 'goBack', back: true },
    { data: { action: 'goBack' }, back: true },
    { data: '桌面端返回', back: true },
    { data: { action: 'goToAuth' }, back: true, then: 'auth/index.html' },
    { data: { action: 'closeIframe' }, back: false },
    { data: 'back', back: false },
    { data: null, back: false },
    { data: { type: 'goBack' }, back: false },
  ];
  for (const m of MESSAGES) {
    it(`a message ${JSON.stringify(m.data)} from the frame ${m.back ? 'goes back' : 'is ignored'}`, async () => {
      const { page, context } = await openControl();
      await clickCard(page, '天气壁纸');
      await page.clock.runFor(700);
      await postFromFrame(page, m.data);
      await new Promise((r) => setTimeout(r, 100));
      const v = await view(page);
      assert.equal(v.home, m.back);
      assert.equal(v.frame, !m.back);
      if (m.then) {
        await page.clock.runFor(200);
        const after = await view(page);
        assert.equal(after.frame, true);
        assert.equal(after.frameSrc, `${env.origin}/${m.then}`);
      }
      await context.close();
    });
  }

  it('a goBack posted by any window other than the frame changes nothing', async () => {
    const { page, context } = await openControl();
    await clickCard(page, '时钟');
    await page.clock.runFor(700);
    await page.evaluate(() => window.postMessage('goBack', '*'));
    await page.evaluate(() => {
      const other = document.createElement('iframe');
      other.id = 'intruder';
      other.src = '/__fixtures__/frame-probe.html';
      document.body.appendChild(other);
    });
    await until(() => page.frames().some((f) => f.url().endsWith('frame-probe.html')));
    const intruder = page.frames().find((f) => f.url().endsWith('frame-probe.html'));
    await intruder.waitForFunction(() => window.probe);
    await intruder.evaluate(() => window.probe.post({ action: 'goBack' }));
    await new Promise((r) => setTimeout(r, 100));
    const v = await view(page);
    assert.equal(v.home, false);
    assert.equal(v.frame, true);
    await context.close();
  });

  it('the loading cover goes away at the latest 3000 ms after the address was set', async () => {
    const { page, context } = await openControl();
    // A frame that never finishes loading: the request is held open.
    await page.route('**/clock/clock.html', () => {});
    await clickCard(page, '时钟');
    await page.clock.runFor(700);
    assert.equal((await view(page)).loading, true);
    await page.clock.runFor(2999);
    assert.equal((await view(page)).loading, true);
    await page.clock.runFor(1);
    assert.equal((await view(page)).loading, false);
    await context.close();
  });

  it('the generic download card only shows its notice', async () => {
    const { page, context } = await openControl();
    await clickCard(page, '通用视频下载');
    await page.clock.runFor(1000);
    const v = await view(page);
    assert.equal(v.toast, '多功能下载功能正在开发中，敬请期待！');
    assert.equal(v.home, true);
    assert.equal(v.frames, 0);
    await context.close();
  });

  it('the about item closes the settings panel and opens about.html at once', async () => {
    const { page, context } = await openControl();
    await page.click('#settingsBtn');
    assert.equal((await view(page)).noScroll, true);
    await page.click('#aboutItem');
    await page.clock.runFor(100);
    const v = await view(page);
    assert.equal(v.settingsOpen, false);
    assert.equal(v.noScroll, false);
    assert.equal(v.frameSrc, `${env.origin}/about.html`);
    await context.close();
  });

  it('in a browser a card navigates the window itself', async () => {
    const { page, context } = await openControl({ desktop: false });
    await clickCard(page, '倒计时');
    await page.clock.runFor(700);
    await page.waitForURL(`${env.origin}/countdown/countdown.html`);
    await context.close();
  });
});

describe('control page: the account button', () => {
  it('signed in: shows the name as text, stores "user" and opens the profile', async () => {
    const name = '<img src=x onerror="window.hacked=1">李雷';
    service.addUser({ username: name, email: 'li@example.com', password: 'secret1' });
    const { page, context } = await openControl({ cookies: [service.signIn(name)] });
    await until(async () => (await view(page)).loggedIn === 'true', 'signed-in mark');
    const v = await view(page);
    assert.equal(v.account, name);
    assert.equal(await page.locator('#accountBtn img').count(), 0);
    assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('user'))).username, name);
    await page.click('#accountBtn');
    await page.clock.runFor(100);
    assert.equal((await view(page)).frameSrc, `${env.origin}/profile/index.html`);
    assert.equal(await page.evaluate(() => window.hacked), undefined);
    await context.close();
  });

  it('signed out: shows "登录" and removes a stale "user"', async () => {
    const { page, context } = await openControl({ storage: { user: JSON.stringify({ username: 'old' }) } });
    await until(async () => (await page.evaluate(() => localStorage.getItem('user'))) === null, 'user removed');
    assert.equal((await view(page)).account, '登录');
    await page.click('#accountBtn');
    await page.clock.runFor(100);
    assert.equal((await view(page)).frameSrc, `${env.origin}/auth/index.html`);
    await context.close();
  });

  const UNREACHABLE = [
    { name: 'with a stored user shows that user', storage: { user: JSON.stringify({ username: 'hanmeimei' }) }, account: 'hanmeimei', loggedIn: 'true' },
    { name: 'with no stored user keeps "登录"', storage: {}, account: '登录', loggedIn: 'false', opens: 'auth/index.html' },
  ];
  for (const c of UNREACHABLE) {
    it(`service unreachable ${c.name}`, async () => {
      service.setDown(true);
      try {
        const { page, logs, context } = await openControl({ storage: c.storage });
        await until(() => logs.some((l) => l.startsWith('检查登录状态失败:')), 'the failed check');
        const v = await view(page);
        assert.equal(v.account, c.account);
        assert.equal(v.loggedIn, c.loggedIn);
        if (c.opens) {
          await page.click('#accountBtn');
          await page.clock.runFor(100);
          assert.equal((await view(page)).frameSrc, `${env.origin}/${c.opens}`);
        }
        await context.close();
      } finally {
        service.setDown(false);
      }
    });
  }
});


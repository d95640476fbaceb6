'use strict';
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { until } = require('../support/browser');
const { PageApi } = require('../support/page-api');
const { appConfig } = require('../support/records');
const { withAccountEnv } = require('../support/account-env');
const framed = require('../support/framed-page');

const { message, NOW, MARKUP } = framed;
let env;
let service;
withAccountEnv((started) => ({ env, service } = started), { fresh: true });
const openFramed = (path, options) => framed.openFramed(env, service, path, options);
const served = (path) => service.requests.filter((r) => r.path === path && r.method !== 'OPTIONS');

describe('login page', () => {
  it('leaves at once when the service still knows the user', async () => {
    service.addUser({ username: 'lilei', email: 'li@example.com', password: 'secret1' });
    const { frame, received, context } = await openFramed('auth/index.html', { cookies: [service.signIn('lilei')] });
    await until(async () => (await received()).length === 1, 'the goBack');
    assert.deepEqual(await received(), [{ action: 'goBack' }]);
    assert.equal(await frame.title(), '登录 - Velmora');
    await context.close();
  });

  it('stays when the sign-in check cannot be reached or says signed out', async () => {
    for (const down of [true, false]) {
      service.setDown(down);
      const { page, received, context } = await openFramed('auth/index.html');
      await new Promise((r) => setTimeout(r, 300));
      assert.deepEqual(await received(), []);
      assert.equal(page.url().includes('host.html'), true);
      await context.close();
    }
  });

  it('signs in: trimmed name, the cookie set, "user" stored, goBack 1000 ms later', async () => {
    service.addUser({ username: 'hanmeimei', email: 'han@example.com', password: ' pass word ' });
    const { page, frame, received, context } = await openFramed('auth/index.html');
    await frame.fill('#loginUsername', '  han@example.com ');
    await frame.fill('#loginPassword', ' pass word ');
    await frame.click('#loginForm button[type=submit]');
    await until(async () => (await message(frame)).shown, 'the message');
    assert.deepEqual(await message(frame), { shown: true, text: '登录成功！正在跳转...', success: true, elements: 0 });
    assert.deepEqual(served('/api/login')[0].body, { username: 'han@example.com', password: ' pass word ' });
    assert.equal(JSON.parse(await frame.evaluate(() => localStorage.getItem('user'))).username, 'hanmeimei');
    assert.equal(await frame.evaluate(() => document.getElementById('loadingOverlay').classList.contains('show')), false);
    await page.clock.runFor(999);
    assert.deepEqual(await received(), []);
    await page.clock.runFor(1);
    await until(async () => (await received()).length === 1);
    assert.deepEqual(await received(), [{ action: 'goBack' }]);
    const check = await frame.evaluate((u) => fetch(u, { credentials: 'include' }).then((r) => r.json()), service.base + '/api/check-auth');
    assert.equal(check.isLoggedIn, true);
    await context.close();
  });

  const REFUSALS = [
    { name: 'the service\'s reason', override: null, text: '用户名或密码错误' },
    { name: 'no reason', override: () => ({ status: 401, body: { success: false } }), text: '登录失败' },
    { name: 'a reason that looks like markup', override: () => ({ body: { success: false, message: MARKUP } }), text: MARKUP },
    { name: 'an answer that is not JSON', override: () => ({ status: 502, body: '<html>bad gateway</html>' }), text: '网络错误，请稍后重试' },
    { name: 'a dropped connection', override: () => 'drop', text: '网络错误，请稍后重试' },
  ];
  for (const c of REFUSALS) {
    it(`a refused login shows ${c.name}`, async () => {
      if (c.override) service.overrides['POST /api/login'] = c.override;
      const { frame, received, context } = await openFramed('auth/index.html');
      await frame.fill('#loginUsername', 'nobody');
      await frame.fill('#loginPassword', 'wrong');
      await frame.click('#loginForm button[type=submit]');
      await until(async () => (await message(frame)).shown, 'the message');
      assert.deepEqual(await message(frame), { shown: true, text: c.text, success: false, elements: 0 });
      assert.equal(await frame.evaluate(() => localStorage.getItem('user')), null);
      assert.equal(await frame.evaluate(() => window.hacked), undefined);
      assert.equal(await frame.evaluate(() => document.getElementById('loadingOverlay').classList.contains('show')), false);
      assert.deepEqual(await received(), []);
      await context.close();
    });
  }

  const STOPPED = [
    { name: 'an empty login form', tab: 'login', fill: { '#loginUsername': 'lilei' }, path: '/api/login' },
    { name: 'a 2-character user name', tab: 'register', fill: { '#registerUsername': 'ab', '#registerEmail': 'a@b.cn', '#registerPassword': 'secret1', '#registerConfirm': 'secret1' }, path: '/api/register' },
    { name: 'a 5-character password', tab: 'register', fill: { '#registerUsername': 'abc', '#registerEmail': 'a@b.cn', '#registerPassword': 'abcde', '#registerConfirm': 'abcde' }, path: '/api/register' },
    { name: 'an address that is not an e-mail', tab: 'register', fill: { '#registerUsername': 'abc', '#registerEmail': 'not-mail', '#registerPassword': 'secret1', '#registerConfirm': 'secret1' }, path: '/api/register' },
    { name: 'differing passwords', tab: 'register', fill: { '#registerUsername': 'abc', '#registerEmail': 'a@b.cn', '#registerPassword': 'secret1', '#registerConfirm': 'secret2' }, path: '/api/register', text: '两次输入的密码不一致' },
  ];
  for (const c of STOPPED) {
    it(`sends nothing for ${c.name}`, async () => {
      const { frame, context } = await openFramed('auth/index.html');
      await frame.click(`.tab[data-tab=${c.tab}]`);
      for (const [sel, value] of Object.entries(c.fill)) await frame.fill(sel, value);
      await frame.click(`#${c.tab}Form button[type=submit]`);
      await new Promise((r) => setTimeout(r, 200));
      assert.deepEqual(served(c.path), []);
      const m = await message(frame);
      assert.equal(m.shown, Boolean(c.text));
      if (c.text) assert.equal(m.text, c.text);
      await context.close();
    });
  }

  it('registers: success clears the form and turns to the login tab 1500 ms later', async () => {
    const { page, frame, context } = await openFramed('auth/index.html');
    await frame.click('.tab[data-tab=register]');
    await frame.fill('#registerUsername', ' newuser ');
    await frame.fill('#registerEmail', 'new@example.com');
    await frame.fill('#registerPassword', 'secret1');
    await frame.fill('#registerConfirm', 'secret1');
    await frame.click('#registerForm button[type=submit]');
    await until(async () => (await message(frame)).shown, 'the message');
    assert.deepEqual(await message(frame), { shown: true, text: '注册成功！请登录', success: true, elements: 0 });
    assert.deepEqual(served('/api/register')[0].body, { username: 'newuser', email: 'new@example.com', password: 'secret1' });
    assert.equal(await frame.inputValue('#registerUsername'), '');
    await page.clock.runFor(1499);
    assert.equal(await frame.isVisible('#registerForm'), true);
    await page.clock.runFor(1);
    assert.equal(await frame.isVisible('#loginForm'), true);
    assert.equal((await message(frame)).shown, false);
    // the same name again is refused with the service's reason; without one, the page's own
    await frame.click('.tab[data-tab=register]');
    for (const [sel, v] of [['#registerUsername', 'newuser'], ['#registerEmail', 'n@e.cn'], ['#registerPassword', 'secret1'], ['#registerConfirm', 'secret1']]) await frame.fill(sel, v);
    await frame.click('#registerForm button[type=submit]');
    await until(async () => (await message(frame)).text === '用户名已存在');
    service.overrides['POST /api/register'] = () => ({ body: { success: false } });
    await frame.click('#registerForm button[type=submit]');
    await until(async () => (await message(frame)).text === '注册失败');
    service.setDown(true);
    await frame.click('#registerForm button[type=submit]');
    await until(async () => (await message(frame)).text === '网络错误，请稍后重试');
    await context.close();
  });

  it('theme: from get_config, the button saves it, config-changed follows; the console stays silent', async () => {
    const { frame, api, logs, context } = await openFramed('auth/index.html', { answers: { get_config: appConfig({ theme: 'light' }) } });
    await until(async () => (await frame.evaluate(() => document.documentElement.getAttribute('data-theme'))) === 'light');
    await frame.click('#themeToggle');
    assert.equal(await frame.evaluate(() => document.documentElement.getAttribute('data-theme')), 'dark');
    await until(() => api.commands('save_theme').length === 1);
    assert.deepEqual(api.commands('save_theme')[0].args, { theme: 'dark' });
    await until(() => api.listens('config-changed').length === 1);
    await api.emit('config-changed', appConfig({ theme: 'light' }));
    assert.equal(await frame.evaluate(() => document.documentElement.getAttribute('data-theme')), 'light');
    await frame.evaluate(() => console.error('secret'));
    assert.ok(!logs.includes('secret'));
    await context.close();
  });

  it('in a browser: theme from the "theme" key, back goes to ../index.html', async () => {
    const { frame, context } = await openFramed('auth/index.html', { desktop: false, storage: { theme: 'light' } });
    assert.equal(await frame.evaluate(() => document.documentElement.getAttribute('data-theme')), 'light');
    await frame.click('#backBtn');
    await until(() => frame.url() === `${env.origin}/index.html`, 'the back navigation');
    await context.close();
  });
});

describe('about page', () => {
  for (const c of [{ theme: 'light', attr: null }, { theme: 'dark', attr: 'dark' }]) {
    it(`takes the ${c.theme} theme and goes back 100 ms after the click`, async () => {
      const { page, frame, received, context } = await openFramed('about.html', { answers: { get_config: appConfig({ theme: c.theme }) } });
      await until(async () => (await frame.evaluate(() => document.documentElement.getAttribute('data-theme'))) === c.attr);
      assert.equal(await frame.title(), '关于 - Velmora');
      assert.ok((await frame.textContent('body')).includes('版本 1.0.0'));
      await frame.click('#backBtn');
      await page.clock.runFor(99);
      assert.deepEqual(await received(), []);
      await page.clock.runFor(1);
      await until(async () => (await received()).length === 1);
      assert.deepEqual(await received(), [{ action: 'goBack' }]);
      await context.close();
    });
  }

  it('a failed get_config keeps the dark theme; in a browser back goes to index.html', async () => {
    const failed = await openFramed('about.html', { answers: { get_config: PageApi.reject('x') } });
    await until(() => failed.logs.some((l) => l.startsWith('获取配置失败:')));
    assert.equal(await failed.frame.evaluate(() => document.documentElement.getAttribute('data-theme')), 'dark');
    await failed.context.close();
    const web = await openFramed('about.html', { desktop: false });
    await web.frame.click('#backBtn');
    await web.page.clock.runFor(100);
    await until(() => web.frame.url() === `${env.origin}/index.html`);
    await web.context.close();
  });
});

describe('account pages with the control page', () => {
  it('a login in the frame returns to the home view; the next load shows the name', async () => {
    service.addUser({ username: '韩梅梅', email: 'hmm@example.com', password: 'secret1' });
    const answers = { get_config: appConfig(), is_autostart_enabled: false, get_startup_behavior: 'wallpaper_only' };
    const { page, context } = await env.open('control/index.html', { clock: NOW, answers, settings: { account_service: service.base } });
    await until(() => served('/api/check-auth').length === 1);
    await page.click('#accountBtn');
    await page.clock.runFor(100);
    const auth = await until(() => page.frames().find((f) => f.url() === `${env.origin}/auth/index.html`), 'the login page');
    await auth.waitForLoadState('load');
    await auth.fill('#loginUsername', '韩梅梅');
    await auth.fill('#loginPassword', 'secret1');
    await auth.click('#loginForm button[type=submit]');
    await until(async () => (await message(auth)).shown);
    await page.clock.runFor(1000);
    await until(() => page.evaluate(() => getComputedStyle(document.getElementById('cardsGrid')).display !== 'none'), 'the home view');
    assert.equal(await page.textContent('#accountBtn'), '登录');
    await page.reload();
    await until(async () => (await page.textContent('#accountBtn')) === '韩梅梅', 'the name on the button');
    await context.close();
  });
});

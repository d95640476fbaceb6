'use strict';
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { until } = require('../support/browser');
const { withAccountEnv } = require('../support/account-env');
const framed = require('../support/framed-page');

const { message, PAUSED_AT, MARKUP } = framed;
const DAY = 24 * 60 * 60 * 1000;
let env;
let service;
withAccountEnv((started) => ({ env, service } = started), { fresh: true });
const openFramed = (path, options) => framed.openFramed(env, service, path, options);
const served = (path) => service.requests.filter((r) => r.path === path && r.method !== 'OPTIONS');

describe('profile page', () => {
  const profile = { nickname: '小李', real_name: '李雷', bio: '写代码', website: 'https://li.example.com', location: '杭州', default_wallpaper: 'weather', auto_theme: 'time' };

  it('shows the signed-in user and computes the counters from local storage', async () => {
    service.addUser({ username: 'lucy', email: 'lucy@example.com', password: 'secret1', ...profile });
    const { frame, context } = await openFramed('profile/index.html', {
      cookies: [service.signIn('lucy')],
      storage: {
        user: JSON.stringify({ username: 'lucy', created_at: new Date(PAUSED_AT - 10.5 * DAY).toISOString() }),
        clock_style: '1', weather_city: '2', custom_abc: '3', my_clock_x: 'no',
        'velmora-config': '{}', clock_settings: '4', 'x-config': '5',
      },
    });
    await until(async () => (await frame.textContent('#userName')) === 'lucy', 'the user');
    const shown = await frame.evaluate(() => ({
      email: document.getElementById('userEmail').textContent,
      avatar: document.getElementById('avatar').textContent,
      days: document.getElementById('statDays').textContent,
      wallpapers: document.getElementById('statWallpapers').textContent,
      settings: document.getElementById('statSettings').textContent,
      fields: ['nickname', 'realName', 'bio', 'website', 'location', 'defaultWallpaper', 'autoTheme'].map((id) => document.getElementById(id).value),
    }));
    assert.deepEqual(shown, {
      email: 'lucy@example.com',
      avatar: 'L',
      days: '10',
      wallpapers: '4',
      settings: '3',
      fields: ['小李', '李雷', '写代码', 'https://li.example.com', '杭州', 'weather', 'time'],
    });
    await context.close();
  });

  const DAYS = [
    { name: 'created today', created: () => new Date(PAUSED_AT - 60 * 1000).toISOString(), days: '1' },
    { name: 'no creation date', created: () => undefined, days: '1' },
    { name: 'created 3 days ago', created: () => new Date(PAUSED_AT - 3 * DAY).toISOString(), days: '3' },
  ];
  for (const c of DAYS) {
    it(`day counter: ${c.name}`, async () => {
      const name = 'd' + Math.random().toString(36).slice(2, 8);
      service.addUser({ username: name, email: 'd@e.cn', password: 'x' });
      const { frame, context } = await openFramed('profile/index.html', {
        cookies: [service.signIn(name)],
        storage: { user: JSON.stringify({ username: name, created_at: c.created() }) },
      });
      await until(async () => (await frame.textContent('#userName')) === name);
      assert.equal(await frame.textContent('#statDays'), c.days);
      await context.close();
    });
  }

  it('values from the service that look like markup stay text', async () => {
    service.addUser({ username: MARKUP, email: MARKUP, password: 'x', nickname: MARKUP });
    const { frame, context } = await openFramed('profile/index.html', { cookies: [service.signIn(MARKUP)] });
    await until(async () => (await frame.textContent('#userName')) === MARKUP);
    assert.equal(await frame.evaluate(() => document.querySelectorAll('img').length), 0);
    assert.equal(await frame.inputValue('#nickname'), MARKUP);
    assert.equal(await frame.textContent('#avatar'), '<');
    assert.equal(await frame.evaluate(() => window.hacked), undefined);
    await context.close();
  });

  const NOT_SIGNED_IN = [
    { name: 'signed out', down: false, storage: { user: JSON.stringify({ username: 'old' }) } },
    { name: 'unreachable with no stored user', down: true, storage: {} },
  ];
  for (const c of NOT_SIGNED_IN) {
    it(`asks the control page for the login page when ${c.name}`, async () => {
      service.setDown(c.down);
      const { received, context } = await openFramed('profile/index.html', { storage: c.storage });
      await until(async () => (await received()).length === 1, 'the request');
      assert.deepEqual(await received(), [{ action: 'goToAuth' }]);
      await context.close();
    });
  }

  it('unreachable with a stored user shows that user without counters', async () => {
    service.setDown(true);
    const { frame, received, context } = await openFramed('profile/index.html', {
      storage: { user: JSON.stringify({ username: 'offline', email: 'o@e.cn', bio: '离线' }), clock_a: '1' },
    });
    await until(async () => (await frame.textContent('#userName')) === 'offline');
    assert.equal(await frame.inputValue('#bio'), '离线');
    assert.deepEqual([await frame.textContent('#statDays'), await frame.textContent('#statWallpapers')], ['0', '0']);
    assert.deepEqual(await received(), []);
    await context.close();
  });

  it('in a browser, signed out navigates to the login page', async () => {
    const { frame, context } = await openFramed('profile/index.html', { desktop: false });
    await until(() => frame.url() === `${env.origin}/auth/index.html`, 'the login page');
    await context.close();
  });

  it('saves the whole record, merges it into "user"; the message hides after 3000 ms', async () => {
    service.addUser({ username: 'saver', email: 's@e.cn', password: 'x', nickname: 'old' });
    const { page, frame, context } = await openFramed('profile/index.html', { cookies: [service.signIn('saver')] });
    await until(async () => (await frame.textContent('#userName')) === 'saver');
    await frame.fill('#nickname', '新昵称');
    await frame.fill('#website', 'not a url');
    await frame.selectOption('#autoTheme', 'system');
    let release;
    const held = new Promise((r) => (release = r));
    await page.route(`${service.base}/api/update-profile`, async (route) => {
      await held;
      await route.continue();
    });
    await frame.click('#saveBtn');
    await until(async () => (await frame.textContent('#saveBtn')) === '保存中...');
    assert.equal(await frame.isDisabled('#saveBtn'), true);
    release();
    await until(async () => (await message(frame)).shown, 'the message');
    assert.deepEqual(await message(frame), { shown: true, text: '保存成功！', success: true, elements: 0 });
    assert.deepEqual(served('/api/update-profile')[0].body, {
      nickname: '新昵称', real_name: '', bio: '', website: 'not a url', location: '', default_wallpaper: 'clock', auto_theme: 'system',
    });
    const stored = JSON.parse(await frame.evaluate(() => localStorage.getItem('user')));
    assert.equal(stored.username, 'saver');
    assert.equal(stored.nickname, '新昵称');
    assert.equal(stored.auto_theme, 'system');
    assert.deepEqual([await frame.textContent('#saveBtn'), await frame.isDisabled('#saveBtn')], ['保存修改', false]);
    await page.clock.runFor(2999);
    assert.equal((await message(frame)).shown, true);
    await page.clock.runFor(1);
    assert.equal((await message(frame)).shown, false);
    await context.close();
  });

  const SAVE_FAILURES = [
    { name: 'refused with a reason', override: () => ({ body: { success: false, message: MARKUP } }), text: MARKUP, success: false },
    { name: 'refused without a reason', override: () => ({ body: { success: false } }), text: '保存失败', success: false },
    { name: 'unreachable', override: () => 'drop', text: '已保存到本地', success: true, local: true },
  ];
  for (const c of SAVE_FAILURES) {
    it(`a save ${c.name}`, async () => {
      service.addUser({ username: 'f', email: 'f@e.cn', password: 'x' });
      const { frame, context } = await openFramed('profile/index.html', { cookies: [service.signIn('f')] });
      await until(async () => (await frame.textContent('#userName')) === 'f');
      service.overrides['POST /api/update-profile'] = c.override;
      await frame.fill('#location', '北京');
      await frame.click('#saveBtn');
      await until(async () => (await message(frame)).shown, 'the message');
      assert.deepEqual(await message(frame), { shown: true, text: c.text, success: c.success, elements: 0 });
      const local = await frame.evaluate(() => localStorage.getItem('userProfile'));
      assert.equal(local === null ? null : JSON.parse(local).location, c.local ? '北京' : null);
      assert.equal(await frame.evaluate(() => localStorage.getItem('user')), null);
      assert.equal(await frame.isDisabled('#saveBtn'), false);
      await context.close();
    });
  }

  it('the avatar button picks one of the five colours and stores nothing', async () => {
    service.addUser({ username: 'a', email: 'a@e.cn', password: 'x' });
    const { frame, context } = await openFramed('profile/index.html', { cookies: [service.signIn('a')] });
    await until(async () => (await frame.textContent('#userName')) === 'a');
    const before = served('/api/update-profile').length;
    await frame.click('#avatarBtn');
    const colour = await frame.evaluate(() => getComputedStyle(document.getElementById('avatar')).backgroundColor);
    assert.ok(['rgb(78, 205, 196)', 'rgb(255, 118, 117)', 'rgb(253, 203, 110)', 'rgb(46, 204, 113)', 'rgb(162, 155, 254)'].includes(colour), colour);
    assert.deepEqual(await message(frame), { shown: true, text: '头像颜色已更新', success: true, elements: 0 });
    assert.equal(served('/api/update-profile').length, before);
    await context.close();
  });

  for (const down of [false, true]) {
    it(`signing out${down ? ' with the service gone' : ''} removes "user" and leaves the frame on the login page`, async () => {
      service.addUser({ username: 'bye', email: 'b@e.cn', password: 'x' });
      const opened = await openFramed('profile/index.html', {
        cookies: [service.signIn('bye')],
        storage: { user: JSON.stringify({ username: 'bye' }) },
      });
      const { frame, dialogs, context } = opened;
      await until(async () => (await frame.textContent('#userName')) === 'bye');
      if (down) service.setDown(true);
      await frame.click('#logoutBtn');
      await until(() => frame.url() === `${env.origin}/auth/index.html`, 'the login page in the frame');
      assert.deepEqual(dialogs, [{ type: 'confirm', message: '确定要退出登录吗？' }]);
      assert.equal(await frame.evaluate(() => localStorage.getItem('user')), null);
      assert.equal(served('/api/logout').length, down ? 0 : 1);
      if (!down) {
        await frame.waitForLoadState('load');
        assert.deepEqual(await opened.received(), []);
      }
      await context.close();
    });
  }

  it('declining the sign-out question changes nothing', async () => {
    service.addUser({ username: 'stay', email: 's@e.cn', password: 'x' });
    const { frame, context } = await openFramed('profile/index.html', {
      cookies: [service.signIn('stay')], confirm: false, storage: { user: JSON.stringify({ username: 'stay' }) },
    });
    await until(async () => (await frame.textContent('#userName')) === 'stay');
    await frame.click('#logoutBtn');
    await new Promise((r) => setTimeout(r, 200));
    assert.equal(served('/api/logout').length, 0);
    assert.notEqual(await frame.evaluate(() => localStorage.getItem('user')), null);
    assert.equal(frame.url(), `${env.origin}/profile/index.html`);
    await context.close();
  });
});


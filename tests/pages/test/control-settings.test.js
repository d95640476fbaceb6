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
const { view } = control;

describe('control page: switches', () => {
  it('autostart: shows the answer and flips through the commands', async () => {
    const { page, api, context } = await openControl({ answers: { is_autostart_enabled: true, disable_autostart: null, enable_autostart: null } });
    await until(async () => (await page.getAttribute('#autostartSwitch', 'aria-checked')) === 'true');
    assert.equal(await page.textContent('#autostartDesc'), '已启用：系统启动时自动运行 Velmora');
    await page.click('#settingsBtn');
    await page.click('#autostartSwitch');
    await until(async () => (await view(page)).toast === '已禁用开机自启动');
    assert.equal(await page.getAttribute('#autostartSwitch', 'aria-checked'), 'false');
    assert.equal(await page.textContent('#autostartDesc'), '已禁用：系统启动时不会自动运行');
    await page.click('#autostartSwitch');
    await until(async () => (await view(page)).toast === '已启用开机自启动');
    assert.deepEqual(api.commands().map((c) => c.name).filter((n) => n.endsWith('_autostart')), ['disable_autostart', 'enable_autostart']);
    await context.close();
  });

  it('autostart: a failed command shows the retry notice and keeps the switch', async () => {
    const { page, context } = await openControl({ answers: { enable_autostart: PageApi.reject('无法写入启动项') } });
    await page.click('#settingsBtn');
    await page.click('#autostartSwitch');
    await until(async () => (await view(page)).toast === '操作失败，请重试');
    assert.equal(await page.getAttribute('#autostartSwitch', 'aria-checked'), 'false');
    await context.close();
  });

  it('start-up behaviour: on for show_control, each click sends the other value', async () => {
    const { page, api, context } = await openControl({ answers: { get_startup_behavior: 'show_control', save_startup_behavior: null } });
    await until(async () => (await page.getAttribute('#startupSwitch', 'aria-checked')) === 'true');
    assert.equal(await page.textContent('#startupDesc'), '已启用：启动时显示壁纸和设置窗口');
    await page.click('#settingsBtn');
    await page.click('#startupSwitch');
    await until(async () => (await view(page)).toast === '已设置为启动时只显示壁纸');
    assert.equal(await page.textContent('#startupDesc'), '已禁用：启动时只显示壁纸，不显示设置窗口');
    await page.click('#startupSwitch');
    await until(async () => (await view(page)).toast === '已设置为启动时显示设置窗口');
    assert.deepEqual(api.commands('save_startup_behavior').map((c) => c.args), [{ behavior: 'wallpaper_only' }, { behavior: 'show_control' }]);
    await context.close();
  });

  it('start-up behaviour: a failed read leaves the switch off and the first text', async () => {
    const { page, context } = await openControl({ answers: { get_startup_behavior: PageApi.reject('x'), save_startup_behavior: PageApi.reject('y') } });
    assert.equal(await page.getAttribute('#startupSwitch', 'aria-checked'), 'false');
    assert.equal(await page.textContent('#startupDesc'), '启动时只显示壁纸，不显示设置窗口');
    await page.click('#settingsBtn');
    await page.click('#startupSwitch');
    await until(async () => (await view(page)).toast === '操作失败，请重试');
    await context.close();
  });

  it('in a browser the switches and the reset button only show notices', async () => {
    const { page, context } = await openControl({ desktop: false });
    await page.click('#settingsBtn');
    await page.click('#autostartSwitch');
    assert.equal((await view(page)).toast, '自启动功能仅在桌面端可用');
    await page.click('#startupSwitch');
    assert.equal((await view(page)).toast, '启动行为设置仅在桌面端可用');
    await page.click('#settingsClose');
    await page.click('#resetWallpaperBtn');
    assert.equal((await view(page)).toast, '桌面端功能');
    assert.equal(await page.getAttribute('#autostartSwitch', 'aria-checked'), 'false');
    await context.close();
  });

  it('the wallpaper reset button calls reset_wallpaper_window and reports either way', async () => {
    const ok = await openControl({ answers: { reset_wallpaper_window: null } });
    await ok.page.click('#resetWallpaperBtn');
    await until(async () => (await view(ok.page)).toast === '壁纸已复位');
    assert.deepEqual(ok.api.commands('reset_wallpaper_window')[0].args, {});
    await ok.context.close();
    const bad = await openControl({ answers: { reset_wallpaper_window: PageApi.reject('壁纸窗口不存在') } });
    await bad.page.click('#resetWallpaperBtn');
    await until(async () => (await view(bad.page)).toast === '复位失败，请重试');
    await bad.context.close();
  });
});

describe('control page: toast', () => {
  it('shows 3000 ms, fades for 300 ms, and a newer one replaces the text', async () => {
    const { page, context } = await openControl({ desktop: false });
    await page.click('#resetWallpaperBtn');
    await page.clock.runFor(2000);
    await page.click('#settingsBtn');
    await page.click('#autostartSwitch');
    assert.equal(await page.locator('.toast').count(), 1);
    await page.clock.runFor(2999);
    assert.equal((await view(page)).toast, '自启动功能仅在桌面端可用');
    await page.clock.runFor(1);
    assert.equal(await page.evaluate(() => document.getElementById('toast').classList.contains('fading')), true);
    await page.clock.runFor(300);
    assert.equal((await view(page)).toast, null);
    const look = await page.evaluate(() => {
      const s = getComputedStyle(document.getElementById('toast'));
      return [s.top, s.backgroundColor, s.color, s.position];
    });
    assert.deepEqual(look, ['20px', 'rgb(78, 205, 196)', 'rgb(255, 255, 255)', 'fixed']);
    await context.close();
  });
});

describe('control page: closing the wallpaper', () => {
  it('saves the blank record with the current theme and closes the panel', async () => {
    const { page, api, context } = await openControl({ answers: { get_config: appConfig({ theme: 'light' }) } });
    await page.click('#settingsBtn');
    await page.click('#closeWallpaperItem');
    await until(async () => (await view(page)).toast === '壁纸已关闭');
    assert.deepEqual(api.commands('save_config')[0].args, {
      newConfig: {
        version: '1.0.0',
        theme: 'light',
        wallpaper_type: 'clock',
        wallpaper_url: null,
        components: [],
        background: { type_: 'color', value: '#1A1A1D' },
      },
    });
    assert.equal((await view(page)).settingsOpen, false);
    await context.close();
  });

  it('a refused save reports the failure and leaves the panel open', async () => {
    const { page, context } = await openControl({ answers: { save_config: PageApi.reject('poisoned lock: another task failed inside') } });
    await page.click('#settingsBtn');
    await page.click('#closeWallpaperItem');
    await until(async () => (await view(page)).toast === '关闭壁纸失败，请重试');
    assert.equal((await view(page)).settingsOpen, true);
    await context.close();
  });

  const WEB = [
    { name: 'rewrites the stored copy', stored: JSON.stringify(appConfig({ theme: 'light', wallpaper_type: 'weather', wallpaper_url: '../weather/wallpaper-display.html', components: [{ id: 'w' }] })), toast: '壁纸已关闭', expect: (c) => c.wallpaper_type === 'clock' && c.wallpaper_url === null && c.components.length === 0 && c.theme === 'light' },
    { name: 'without a stored copy writes nothing', stored: null, toast: '壁纸已关闭', expect: (c) => c === null },
    { name: 'a stored copy that is not JSON fails', stored: '{not json', toast: '关闭壁纸失败，请重试', expect: (c) => c === '{not json' },
  ];
  for (const c of WEB) {
    it(`in a browser ${c.name}`, async () => {
      const { page, context } = await openControl({ desktop: false, storage: c.stored === null ? {} : { 'velmora-config': c.stored } });
      await page.click('#settingsBtn');
      await page.click('#closeWallpaperItem');
      assert.equal((await view(page)).toast, c.toast);
      const raw = await page.evaluate(() => localStorage.getItem('velmora-config'));
      let value = raw;
      try {
        value = raw === null ? null : JSON.parse(raw);
      } catch {
        value = raw;
      }
      assert.ok(c.expect(value), raw);
      await context.close();
    });
  }
});

describe('control page: factory reset', () => {
  async function startReset(page) {
    await page.click('#settingsBtn');
    await page.click('#resetClientItem');
    assert.equal(await page.isVisible('text=确认还原客户端？'), true);
    await page.click('#resetConfirmOk');
  }
  const prompt = (page) => page.evaluate(() => [document.getElementById('verifyPrompt').textContent, document.getElementById('verifyInput').placeholder]);
  async function type(page, text) {
    await page.fill('#verifyInput', text);
    await page.click('#verifyConfirm');
  }

  it('asks for the three words in order; case and blanks do not matter; a wrong word keeps the step', async () => {
    const { page, dialogs, context } = await openControl();
    await startReset(page);
    assert.deepEqual(await prompt(page), ['请输入 "DELETE" 以确认删除所有数据', '请输入 DELETE']);
    await type(page, 'RESET');
    assert.deepEqual(dialogs.map((d) => d.message), ['输入错误，请重新输入']);
    assert.equal(await page.inputValue('#verifyInput'), '');
    assert.deepEqual(await prompt(page), ['请输入 "DELETE" 以确认删除所有数据', '请输入 DELETE']);
    await type(page, '  delete ');
    assert.deepEqual(await prompt(page), ['请输入 "RESET" 以继续', '请输入 RESET']);
    await type(page, 'reset');
    assert.deepEqual(await prompt(page), ['最后一步：请输入 "CONFIRM" 确认操作', '请输入 CONFIRM']);
    await page.click('#verifyCancel');
    assert.equal(await page.isVisible('#resetVerifyDialog'), false);
    await page.click('#resetClientItem');
    await page.click('#resetConfirmOk');
    assert.deepEqual(await prompt(page), ['请输入 "DELETE" 以确认删除所有数据', '请输入 DELETE']);
    await context.close();
  });

  it('cancelling the first dialog does nothing', async () => {
    const { page, api, context } = await openControl();
    await page.click('#settingsBtn');
    await page.click('#resetClientItem');
    await page.click('#resetConfirmCancel');
    assert.equal(await page.isVisible('#resetConfirmDialog'), false);
    assert.equal(await page.isVisible('#resetVerifyDialog'), false);
    assert.equal(api.commands('save_config').length, 0);
    await context.close();
  });

  for (const saveFails of [false, true]) {
    it(`empties storage and databases, saves the dark record${saveFails ? ' (its failure only logged)' : ''} and reloads 500 ms later`, async () => {
      const { page, api, logs, context } = await openControl({
        answers: { get_config: appConfig({ theme: 'light' }), save_config: saveFails ? PageApi.reject('disk full') : null },
        storage: { clock_style: 'flip', user: '{"username":"x"}' },
      });
      await page.evaluate(() =>
        Promise.all(['VelmoraDB', 'ClockMediaDB', 'OtherDB'].map((n) => new Promise((r) => {
          const req = indexedDB.open(n, 1);
          req.onsuccess = () => {
            req.result.close();
            r();
          };
        }))),
      );
      await startReset(page);
      await type(page, 'DELETE');
      await type(page, 'RESET');
      await type(page, 'CONFIRM');
      await until(() => api.commands('save_config').length === 1, 'the reset record');
      assert.deepEqual(api.commands('save_config')[0].args.newConfig, {
        version: '1.0.0',
        theme: 'dark',
        wallpaper_type: 'clock',
        wallpaper_url: null,
        components: [],
        background: { type_: 'color', value: '#1A1A1D' },
      });
      assert.equal(await page.evaluate(() => localStorage.length), 0);
      const dbs = await page.evaluate(async () => (await indexedDB.databases()).map((d) => d.name).sort());
      assert.deepEqual(dbs, ['OtherDB']);
      assert.equal((await view(page)).loading, true);
      assert.equal(saveFails, logs.some((l) => l.startsWith('保存默认配置失败:')));
      const reloaded = page.waitForEvent('load');
      await page.clock.runFor(499);
      assert.equal(api.commands('get_config').length, 1);
      await page.clock.runFor(1);
      await reloaded;
      await until(() => api.commands('get_config').length === 2, 'the reloaded page');
      assert.deepEqual(api.commands().filter((c) => /autostart|startup_behavior/.test(c.name) && !/^(is_|get_)/.test(c.name)), []);
      await context.close();
    });
  }
});

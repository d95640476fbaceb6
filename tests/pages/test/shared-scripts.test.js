'use strict';
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { until } = require('../support/browser');
const { PageApi } = require('../support/page-api');
const { appConfig, webConfigDefaults } = require('../support/records');
const { withAccountEnv } = require('../support/account-env');

let env;
let service;
withAccountEnv((started) => ({ env, service } = started), { fresh: true });

// A blank page of our origin with one of the shared scripts loaded.
async function withScript(script, options = {}) {
  const opened = await env.open('__fixtures__/blank.html', options);
  if (script === 'api-config.js') await opened.page.addScriptTag({ url: '/shared/page-settings.js' });
  await opened.page.addScriptTag({ url: `/shared/${script}` });
  return opened;
}

const DEFAULT_WEB_CONFIG = webConfigDefaults();

describe('shared/storage.js', () => {
  it('on the desktop goes through get_config, save_config and save_theme', async () => {
    const record = appConfig({ theme: 'light' });
    const { page, api, context } = await withScript('storage.js', { answers: { get_config: record, save_config: null, save_theme: null } });
    assert.deepEqual(await page.evaluate(() => getConfig()), record);
    assert.equal(await page.evaluate(() => getTheme()), 'light');
    await page.evaluate((r) => saveConfig(r), record);
    await page.evaluate(() => setTheme('dark'));
    assert.deepEqual(api.commands('save_config')[0].args, { newConfig: record });
    assert.deepEqual(api.commands('save_theme')[0].args, { theme: 'dark' });
    await context.close();
  });

  it('on the desktop a failure is logged and falls back to the default record', async () => {
    const fail = PageApi.reject('poisoned lock: another task failed inside');
    const { page, logs, context } = await withScript('storage.js', { answers: { get_config: fail, save_config: fail, save_theme: fail } });
    assert.deepEqual(await page.evaluate(() => getConfig()), DEFAULT_WEB_CONFIG);
    await page.evaluate(() => saveConfig({}));
    await page.evaluate(() => setTheme('light'));
    await until(() => ['获取配置失败:', '保存配置失败:', '保存主题失败:'].every((p) => logs.some((l) => l.startsWith(p))));
    await context.close();
  });

  it('in a browser keeps the copy in "velmora-config"', async () => {
    const { page, context } = await withScript('storage.js', { desktop: false });
    assert.equal(await page.evaluate(() => isDesktop), false);
    assert.deepEqual(await page.evaluate(() => getConfig()), DEFAULT_WEB_CONFIG);
    assert.equal(await page.evaluate(() => getTheme()), 'dark');
    await page.evaluate(() => setTheme('light'));
    assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('velmora-config'))), { ...DEFAULT_WEB_CONFIG, theme: 'light' });
    assert.equal(await page.evaluate(() => getTheme()), 'light');
    await context.close();
  });
});

describe('shared/api-config.js', () => {
  it('takes the base address from the program\'s settings, else the product service', async () => {
    const set = await withScript('api-config.js', { settings: { account_service: 'http://127.0.0.1:9/' } });
    assert.equal(await set.page.evaluate(() => getApiUrl(API_CONFIG.endpoints.login)), 'http://127.0.0.1:9/api/login');
    await set.context.close();
    // Local storage no longer redirects the service.
    const stored = await withScript('api-config.js', { storage: { 'velmora-account-service': 'http://127.0.0.1:9/' } });
    assert.equal(await stored.page.evaluate(() => API_CONFIG.BASE_URL), 'https://api.velmora.app');
    await stored.context.close();
    const unset = await withScript('api-config.js', { desktop: false });
    assert.equal(await unset.page.evaluate(() => API_CONFIG.BASE_URL), 'https://api.velmora.app');
    assert.equal(await unset.page.evaluate(() => API_CONFIG.endpoints.wallpaper('a/../b')), '/api/wallpapers/a%2F..%2Fb');
    await unset.context.close();
  });

  const FAILURES = [
    { name: 'the answer\'s message', answer: () => ({ status: 400, body: { success: false, message: '参数错误' } }), text: '参数错误' },
    { name: 'the status without a message', answer: () => ({ status: 500, body: { success: false } }), text: 'HTTP 500' },
    { name: '请求失败 for an answer that is not JSON', answer: () => ({ status: 502, body: '<html>bad gateway</html>' }), text: '请求失败' },
  ];
  for (const c of FAILURES) {
    it(`apiFetch of a refused request throws ${c.name}`, async () => {
      service.overrides['GET /api/me'] = c.answer;
      const { page, context } = await withScript('api-config.js', { settings: { account_service: service.base } });
      assert.equal(await page.evaluate(() => api.getMe().then(() => 'resolved', (e) => e.message)), c.text);
      await context.close();
    });
  }

  it('apiFetch sends JSON with credentials; the caller\'s headers are added', async () => {
    service.addUser({ username: 'api', email: 'api@e.cn', password: 'pw1234' });
    const { page, context } = await withScript('api-config.js', { settings: { account_service: service.base } });
    const login = await page.evaluate(() => api.login({ username: 'api', password: 'pw1234' }));
    assert.equal(login.user.username, 'api');
    assert.equal(service.requests.find((r) => r.path === '/api/login' && r.method === 'POST').contentType, 'application/json');
    const check = await page.evaluate(() => api.checkAuth());
    assert.equal(check.isLoggedIn, true);
    assert.equal(await page.evaluate(() => apiFetch('/api/check-auth', { headers: { 'Content-Type': 'text/plain' } }).then((a) => a.isLoggedIn)), true);
    await context.close();
  });

  it('the wallpaper calls: a form upload, the raw download, a delete', async () => {
    service.overrides['POST /api/wallpapers'] = () => ({ status: 413, body: { success: false, message: '文件过大' } });
    service.overrides['GET /api/wallpapers/w1'] = () => ({ status: 200, body: 'VELMORA-BYTES' });
    service.overrides['DELETE /api/wallpapers/w1'] = () => ({ body: { success: true } });
    const { page, context } = await withScript('api-config.js', { settings: { account_service: service.base } });
    const saved = await page.evaluate(() => {
      const form = new FormData();
      form.append('name', '我的壁纸');
      form.append('file', new Blob(['{}']), '我的壁纸.velmora');
      return api.saveWallpaper(form);
    });
    assert.deepEqual(saved, { success: false, message: '文件过大' });
    assert.match(service.requests.find((r) => r.method === 'POST').contentType, /^multipart\/form-data/);
    assert.deepEqual(await page.evaluate(() => api.getWallpaper('w1').then((r) => Promise.all([r.ok, r.text()]))), [true, 'VELMORA-BYTES']);
    assert.deepEqual(await page.evaluate(() => api.deleteWallpaper('w1')), { success: true });
    await context.close();
  });
});

describe('shared/desktop-adapter.js', () => {
  it('in a browser only says so', async () => {
    const { page, logs, context } = await withScript('desktop-adapter.js', { desktop: false });
    assert.ok(logs.includes('运行在 Web 端模式'));
    assert.equal(await page.evaluate(() => typeof window.DesktopStorage), 'undefined');
    await context.close();
  });

  it('on the desktop applies the theme and follows config-changed', async () => {
    const { page, api, logs, context } = await withScript('desktop-adapter.js', { answers: { get_config: appConfig({ theme: 'dark' }), close_control_window: null } });
    assert.ok(logs.includes('运行在桌面端模式'));
    await until(() => page.evaluate(() => document.documentElement.getAttribute('data-theme') === 'dark'));
    await until(() => api.listens('config-changed').length === 1);
    await api.emit('config-changed', appConfig({ theme: 'light' }));
    assert.equal(await page.evaluate(() => document.documentElement.getAttribute('data-theme')), null);
    await page.evaluate(() => window.DesktopStorage.onConfigChange((c) => (window.seen = c.wallpaper_type)));
    await api.emit('config-changed', appConfig({ wallpaper_type: 'weather' }));
    assert.equal(await page.evaluate(() => window.seen), 'weather');
    await page.evaluate(() => window.DesktopStorage.closeControlWindow());
    await page.evaluate(() => window.DesktopStorage.openControlWindow());
    assert.deepEqual(api.commands().map((c) => c.name), ['get_config', 'close_control_window', 'open_control_window']);
    assert.equal(api.listens('config-changed').length, 2);
    await until(() => logs.some((l) => l.startsWith('打开窗口失败:')));
    await context.close();
  });

  it('a failed get_config gives null and leaves the theme as it was', async () => {
    const { page, logs, context } = await withScript('desktop-adapter.js', { answers: { get_config: PageApi.reject('x'), save_config: PageApi.reject('y') } });
    assert.equal(await page.evaluate(() => window.DesktopStorage.getConfig()), null);
    await page.evaluate(() => window.DesktopStorage.saveConfig({}));
    await until(() => logs.some((l) => l.startsWith('保存配置失败:')));
    assert.equal(await page.evaluate(() => document.documentElement.getAttribute('data-theme')), null);
    await context.close();
  });
});

describe('shared/frame-pace.js', () => {
  it('tells the rasterisers on the CPU from GPUs by the renderer WebGL names, Windows\' own among them', async () => {
    const cases = [
      ['llvmpipe (LLVM 15.0.6, 256 bits)', true],
      ['ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)), SwiftShader driver)', true],
      ['ANGLE (Microsoft, Microsoft Basic Render Driver Direct3D11 vs_5_0 ps_5_0, D3D11)', true],
      ['GDI Generic', true],
      ['ANGLE (NVIDIA, NVIDIA GeForce GTX 1060 6GB Direct3D11 vs_5_0 ps_5_0, D3D11)', false],
      ['ANGLE (Intel, Intel(R) UHD Graphics 620 Direct3D11 vs_5_0 ps_5_0, D3D11-27.20.100.8681)', false],
      // No WebGL at all: no GPU to draw with either.
      [null, true],
    ];
    const { page, context } = await withScript('frame-pace.js');
    const told = await page.evaluate((names) => names.map((name) => {
      const getContext = HTMLCanvasElement.prototype.getContext;
      const UNMASKED = 0x9246;
      HTMLCanvasElement.prototype.getContext = () => (name === null ? null : {
        RENDERER: 0x1f01,
        getExtension: (e) => (e === 'WEBGL_debug_renderer_info' ? { UNMASKED_RENDERER_WEBGL: UNMASKED } : null),
        getParameter: (p) => (p === UNMASKED ? name : 'WebKit WebGL'),
      });
      try {
        return FramePace.drawnInSoftware();
      } finally {
        HTMLCanvasElement.prototype.getContext = getContext;
      }
    }), cases.map(([name]) => name));
    assert.deepEqual(told.map((software, k) => [cases[k][0], software]), cases);
    await context.close();
  });

  it('paced frames come at the rate asked, each running every callback asked for meanwhile, one that throws not holding up the rest', async () => {
    const { page, context } = await withScript('frame-pace.js', { clock: '2026-05-04T10:00:00Z' });
    await page.evaluate(() => {
      const next = FramePace.pacedFrames(window, 10);
      window.seen = { a: [], b: [], errors: 0 };
      window.addEventListener('error', (event) => {
        event.preventDefault();
        window.seen.errors++;
      });
      const a = (now) => {
        window.seen.a.push(now);
        next(a);
        throw new Error('a frame that fails');
      };
      const b = (now) => {
        window.seen.b.push(now);
        next(b);
      };
      next(a);
      next(b);
    });
    await page.clock.runFor(2000);
    const { a, b, errors } = await page.evaluate(() => window.seen);
    // One chain's frames are the other's: the same frames, ten a second.
    assert.deepEqual(a, b);
    assert.ok(a.length >= 19 && a.length <= 22, `${a.length} frames in 2 s`);
    assert.equal(errors, a.length);
    const gaps = a.slice(1).map((t, k) => t - a[k]);
    // Each on a displayed frame (every 16 ms here) near its time: never two close together.
    assert.ok(gaps.every((g) => g >= 64 && g <= 136), gaps.join(' '));
    await context.close();
  });
});

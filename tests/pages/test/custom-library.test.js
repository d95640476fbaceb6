'use strict';
// The custom wallpaper library: its cards from the cache database, imports from disk and from
// the stand-in account service, deletions and the apply record.
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { until } = require('../support/browser');
const { PageApi } = require('../support/page-api');
const { appConfig } = require('../support/records');
const { withAccountEnv } = require('../support/account-env');
const { MARKUP } = require('../support/framed-page');
const { component, wallpaperFile, plainFile, cacheRecord, openCache, readCache } = require('../support/custom-wallpapers');

let env;
let service;
withAccountEnv((started) => ({ env, service } = started), { fresh: true });

const NOW = new Date('2026-05-04T10:00:00Z'); // the stopped clock stands 10 s later
const FILE = wallpaperFile({ components: [component('clock')] });
const MEDIA_FILE = wallpaperFile({ background: { hasMedia: true, color: '#FFFFFF', mediaPath: 'C:\\bg.png', filePath: 'C:\\bg.png', fileName: 'bg.png', mediaType: 'image' } });

async function openLibrary({ records = [], desktop = true, answers = {}, cookies = null, confirm = true } = {}) {
  const opened = await openCache(env, records, {
    clock: NOW, desktop, cookies, confirm,
    answers: { get_config: appConfig(), save_config: null, ...answers },
    settings: { account_service: service.base },
  });
  await opened.page.goto(env.origin + '/custom/custom.html');
  const listed = records.filter((r) => r.record.buffer && r.record.projectName).length;
  await opened.page.waitForFunction((n) => document.querySelectorAll('.wallpaper-card').length === n, listed);
  await opened.page.clock.runFor(1000); // the cards have appeared
  return opened;
}

const entry = (key, bytes, over) => ({ key, record: cacheRecord(key, bytes, over) });
const cards = (page) => page.evaluate(() => [...document.querySelectorAll('#wallpaperGrid .card')].map((c) => ({
  id: c.id || c.dataset.key,
  name: c.querySelector('h3').textContent,
  saved: c.classList.contains('wallpaper-card') ? c.querySelector('p').textContent : undefined,
  media: Boolean(c.querySelector('.media-badge')),
  visible: c.classList.contains('visible'),
})));
const alerts = (dialogs) => dialogs.filter((d) => d.type === 'alert').map((d) => d.message);
const served = (path, method) => service.requests.filter((r) => r.path === path && r.method === method);

describe('custom wallpaper library', () => {
  it('lists kept wallpapers oldest first between the two fixed cards, and only whole records', async () => {
    const { page, context } = await openLibrary({
      records: [
        entry('wallpaper_3', FILE, { savedAt: '2026-05-03T08:05:00.000Z', projectName: '三' }),
        entry('wallpaper_1', MEDIA_FILE, { savedAt: '2026-05-01T23:59:00.000Z', projectName: MARKUP, hasMedia: true }),
        entry('wallpaper_2', FILE, { savedAt: '2026-05-02T07:00:00.000Z', projectName: '二' }),
        entry('wallpaper_9', FILE, { projectName: '' }),
        { key: 'wallpaper_8', record: { savedAt: '2026-05-02T07:00:00.000Z', projectName: '无文件' } },
      ],
    });
    assert.deepEqual(await cards(page), [
      { id: 'createCard', name: '创作壁纸', saved: undefined, media: false, visible: true },
      { id: 'wallpaper_1', name: MARKUP, saved: '保存于 5月1日 23:59', media: true, visible: true },
      { id: 'wallpaper_2', name: '二', saved: '保存于 5月2日 07:00', media: false, visible: true },
      { id: 'wallpaper_3', name: '三', saved: '保存于 5月3日 08:05', media: false, visible: true },
      { id: 'importCard', name: '导入壁纸', saved: undefined, media: false, visible: true },
    ]);
    assert.equal(await page.evaluate(() => window.hacked), undefined);
    // The records without a file or a name stay in the store.
    assert.deepEqual(Object.keys(await readCache(page)).sort(), ['wallpaper_1', 'wallpaper_2', 'wallpaper_3', 'wallpaper_8', 'wallpaper_9']);
    await context.close();
  });

  it('applies a kept wallpaper with the player address, in the theme it shows', async () => {
    for (const theme of ['light', 'dark']) {
      const { page, api, context } = await openLibrary({
        records: [entry('wallpaper_1777888800000', MEDIA_FILE, { projectName: '海边', hasMedia: true })],
        answers: { get_config: appConfig({ theme }) },
      });
      await page.click('.wallpaper-card h3');
      await until(() => api.commands('save_config').length === 1, 'save_config');
      assert.deepEqual(api.commands('save_config')[0].args, {
        newConfig: {
          version: '1.0.0',
          theme,
          wallpaper_type: 'custom',
          wallpaper_url: '/custom/player.html?source=cache&key=wallpaper_1777888800000',
          components: [{
            id: 'custom-1', type_: 'custom', x: 50, y: 50, width: 800, height: 600,
            style: { fontSize: 24, color: '#ffffff', fontFamily: 'Arial' },
            data: { project_name: '海边', cache_key: 'wallpaper_1777888800000', has_media: true },
          }],
          background: { type_: 'color', value: '#1A1A1D' },
        },
      });
      await page.waitForSelector('.toast.show');
      assert.equal(await page.textContent('.toast'), '自定义壁纸已应用到桌面');
      await context.close();
    }
  });

  it('an apply the program refuses, and a record gone before the click, are reported', async () => {
    const { page, context, api } = await openLibrary({
      records: [entry('wallpaper_1', FILE), entry('wallpaper_2', FILE, { savedAt: '2026-05-04T09:30:00.000Z' })],
      answers: { save_config: PageApi.reject('poisoned lock: another task failed inside') },
    });
    await page.click('.wallpaper-card[data-key="wallpaper_1"] h3');
    await until(async () => (await page.textContent('.toast')) === '应用失败，请重试', 'the refusal');
    await page.evaluate(() => WallpaperCache.deleteCacheWallpaper('wallpaper_2'));
    await page.click('.wallpaper-card[data-key="wallpaper_2"] h3');
    await until(async () => (await page.textContent('.toast')) === '加载壁纸数据失败', 'the missing record');
    assert.equal(api.commands('save_config').length, 1);
    await context.close();
  });

  it('in a browser a card opens the player, after the cards have left', async () => {
    const { page, context } = await openLibrary({ desktop: false, records: [entry('wallpaper_5', FILE)] });
    await page.click('.wallpaper-card h3');
    await page.clock.runFor(3 * 50 + 150 + 50);
    assert.equal(await page.evaluate(() => document.getElementById('loadingOverlay').classList.contains('show')), true);
    assert.equal(await page.locator('.card.leaving').count(), 3);
    await Promise.all([page.waitForURL(/player\.html/), page.clock.runFor(100)]);
    assert.equal(new URL(page.url()).search, '?source=cache&key=wallpaper_5');
    await context.close();
  });

  // In a browser through the file input, in the program through its open dialog and file read.
  for (const desktop of [false, true]) it(`imports files from disk by their rules (${desktop ? 'program' : 'browser'})`, async () => {
    let chosen = null;
    const { page, api, dialogs, context } = await openLibrary({
      desktop,
      answers: {
        'dialog.open': () => '/home/用户/导入/' + chosen.name,
        'fs.read_file': ({ path }) => (path === '/home/用户/导入/' + chosen.name ? Buffer.from(chosen.buffer).toString('base64') : PageApi.reject('not granted')),
      },
    });
    const choose = async (c) => {
      chosen = c;
      if (!desktop) return page.setInputFiles('#importInput', { name: c.name, mimeType: 'application/octet-stream', buffer: c.buffer });
      await page.click('#importCard');
      await page.click('#localImportBtn');
      await page.clock.runFor(300);
    };
    // A first-form file, its metadata as it stands.
    const IMPORTS = [
      { name: '晨光.velmora', buffer: MEDIA_FILE, alert: '「晨光」导入成功！', stored: { projectName: '晨光', hasMedia: true } },
      { name: 'a.velmora.velmora', buffer: FILE, alert: '「a.velmora」导入成功！', stored: { projectName: 'a.velmora', hasMedia: false } },
      { name: '.velmora', buffer: FILE, alert: '「未命名项目」导入成功！', stored: { projectName: '未命名项目', hasMedia: false } },
      // The same file again, in the same millisecond: a record of its own.
      { name: '晨光.velmora', buffer: MEDIA_FILE, alert: '「晨光」导入成功！', stored: { projectName: '晨光', hasMedia: true } },
      { name: 'CAPS.VELMORA', buffer: FILE, alert: '请选择 .velmora 格式的文件' },
      { name: 'bad.velmora', buffer: Buffer.from('VLM3xxxxxxxxxxxx'), alert: '导入失败: 无效的 Velmora 文件格式' },
      { name: 'short.velmora', buffer: FILE.subarray(0, FILE.length - 3), alert: '导入失败: 无效的 Velmora 文件格式' },
      // Metadata that is no JSON fails in the page's words (the parser's own on the console),
      // JSON that is no wallpaper with the format's text.
      { name: 'not-json.velmora', buffer: plainFile('{"version":1,'), alert: '导入失败: 文件已损坏，无法读取' },
      { name: 'no-wallpaper.velmora', buffer: plainFile('{"version":1}'), alert: '导入失败: 无效的文件格式' },
      { name: 'null.velmora', buffer: plainFile('null'), alert: '导入失败: 无效的文件格式' },
    ];
    for (const c of IMPORTS) {
      const before = dialogs.length;
      await choose(c);
      await until(() => dialogs.length > before, c.name);
      assert.deepEqual(alerts(dialogs.slice(before)), [c.alert], c.name);
      assert.equal(await page.inputValue('#importInput'), '', 'the chooser is cleared');
    }
    if (desktop) {
      assert.equal(api.calls.filter((c) => c.name === 'dialog.open').length, IMPORTS.length);
      assert.equal(api.calls.filter((c) => c.name === 'fs.read_file').length, IMPORTS.filter((c) => c.name.endsWith('.velmora')).length);
    }
    const stored = Object.values(await readCache(page));
    assert.deepEqual(stored.map((r) => ({ projectName: r.projectName, hasMedia: r.hasMedia })), IMPORTS.filter((c) => c.stored).map((c) => c.stored));
    const keys = Object.keys(await readCache(page));
    const now = await page.evaluate(() => Date.now());
    // Imports in the same millisecond take the next free keys; in the program the stopped clock
    // moves on between most of them (whether an import ends before or after the test moves it
    // is the machine's pace): each key is the first free one from its record's time.
    if (!desktop) assert.deepEqual(keys, [0, 1, 2, 3].map((i) => 'wallpaper_' + (now + i)));
    const taken = new Set();
    stored.forEach((r, i) => {
      let ms = Date.parse(r.savedAt);
      while (taken.has(ms)) ms++;
      taken.add(ms);
      assert.deepEqual([r.id, keys[i]], ['wallpaper_' + ms, 'wallpaper_' + ms], JSON.stringify(r.savedAt));
    });
    assert.deepEqual(Buffer.from(stored[0].buffer), MEDIA_FILE);
    assert.deepEqual((await cards(page)).slice(1, -1).map((c) => c.name), ['晨光', 'a.velmora', '未命名项目', '晨光']);
    await context.close();
  });

  it('the import card offers the two ways; the local one opens the chooser', async () => {
    const { page, context } = await openLibrary({ desktop: false });
    await page.click('#importCard');
    assert.equal(await page.isVisible('#importDialog'), true);
    await page.click('#cancelImportBtn');
    await page.clock.runFor(300);
    assert.equal(await page.isVisible('#importDialog'), false);
    await page.click('#importCard');
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#localImportBtn')]);
    assert.equal(await chooser.element().getAttribute('accept'), '.velmora');
    await context.close();
  });

  it('in the program the chooser is its open dialog; what it refuses shows in the page\'s words', async () => {
    const opened = [];
    let refusal = null;
    const { page, api, dialogs, context } = await openLibrary({
      answers: {
        'dialog.open': (args) => (opened.push(args), refusal ? PageApi.reject(refusal) : null),
        'fs.read_file': PageApi.reject('failed to read file /media/优盘/a.velmora'),
      },
    });
    const tries = [];
    const local = async () => {
      await page.click('#importCard');
      await page.click('#localImportBtn');
      await page.clock.runFor(300);
      await until(() => opened.length === tries.length + 1, 'the dialog');
      tries.push(opened.at(-1));
    };
    const chooser = await Promise.all([page.waitForEvent('filechooser', { timeout: 1500 }).catch(() => null), local()]);
    assert.equal(chooser[0], null, 'no file input chooser');
    // Dismissed: nothing happens.
    assert.deepEqual(tries[0], { multiple: false, directory: false, filters: [{ name: 'Velmora 壁纸文件', extensions: ['velmora'] }], defaultPath: null, title: null });
    assert.deepEqual(alerts(dialogs), []);
    // A refused dialog and an unreadable file: the framework's English stays on the console.
    refusal = 'invalid args for command dialog.open';
    await local();
    await until(() => alerts(dialogs).length === 1);
    refusal = null;
    api.answer('dialog.open', (args) => (opened.push(args), '/media/优盘/a.velmora'));
    await local();
    await until(() => alerts(dialogs).length === 2);
    assert.deepEqual(alerts(dialogs), ['导入失败: 无法打开文件选择窗口', '导入失败: 无法读取所选文件']);
    await context.close();
  });

  it('deletes a kept wallpaper only when the user agrees', async () => {
    for (const agree of [false, true]) {
      const { page, context, dialogs } = await openLibrary({ records: [entry('wallpaper_1', FILE)], confirm: agree });
      await page.click('.wallpaper-card .delete-btn');
      await until(() => dialogs.some((d) => d.message === '确定要删除这个壁纸项目吗？'));
      // The card fades out once the record is deleted; only then is its 300 ms timer set.
      if (agree) await page.waitForSelector('.wallpaper-card.removing');
      await page.clock.runFor(300);
      assert.equal(await page.locator('.wallpaper-card').count(), agree ? 0 : 1);
      assert.deepEqual(Object.keys(await readCache(page)), agree ? [] : ['wallpaper_1']);
      await context.close();
    }
  });

  it('a framed library goes back through the control page', async () => {
    const opened = await env.open('__fixtures__/host.html?src=/custom/custom.html', { answers: { get_config: appConfig() }, settings: { account_service: service.base } });
    const frame = await until(() => opened.page.mainFrame().childFrames()[0], 'the frame');
    await frame.waitForSelector('#backBtn');
    await frame.click('#backBtn');
    await until(async () => (await opened.page.evaluate(() => window.received)).length === 1, 'the message');
    assert.deepEqual(await opened.page.evaluate(() => window.received), [{ action: 'goBack' }]);
    await opened.context.close();
  });

  it('sizes and dates of the cloud list', async () => {
    const { page, context } = await openLibrary({ desktop: false });
    const { sizes, date } = await page.evaluate(async () => {
      const { formatFileSize, formatDate } = await import('/custom/js/library/texts.js');
      return { sizes: [0, 1, 1023, 1536, 1048576, 5e9, 1e15, -4, 'x'].map((n) => formatFileSize(n)), date: formatDate('2025-12-14T08:00:00Z') };
    });
    assert.deepEqual(sizes, ['0 B', '1 B', '1023 B', '1.5 KB', '1 MB', '4.66 GB', '931322.57 GB', '0 B', '0 B']);
    assert.equal(date, '2025年12月14日');
    await context.close();
  });
});

describe('custom wallpaper library: the cloud', () => {
  let n = 0;
  function signedInUser() {
    const username = 'cloud' + ++n;
    service.addUser({ username, email: username + '@example.com', password: 'secret1' });
    return { username, cookies: [service.signIn(username)] };
  }

  async function openSelector(page) {
    await page.click('#importCard');
    await page.click('#cloudImportBtn');
  }

  it('signed out: asks to sign in and goes to the login page', async () => {
    const { page, dialogs, context } = await openLibrary();
    await openSelector(page);
    await page.waitForURL(/auth\/index\.html/);
    assert.deepEqual(dialogs.map((d) => d.message), ['您尚未登录，是否跳转到登录页面？']);
    assert.equal(served('/api/wallpapers', 'GET').length, 0);
    await context.close();
  });

  it('failures of the list are reported', async () => {
    const { cookies } = signedInUser();
    const { page, dialogs, context } = await openLibrary({ cookies });
    const CASES = [
      { name: 'service down', set: () => service.setDown(true), alert: '无法连接到服务器' },
      { name: 'refused', set: () => (service.overrides['GET /api/wallpapers'] = () => ({ status: 403, body: { success: false, message: '配额已满' } })), alert: '获取云端壁纸失败: 配额已满' },
      { name: 'refused without a message', set: () => (service.overrides['GET /api/wallpapers'] = () => ({ body: { success: false } })), alert: '获取云端壁纸失败: 未知错误' },
      { name: 'empty', set: () => (service.overrides['GET /api/wallpapers'] = () => ({ body: { success: true, wallpapers: [] } })), alert: '云端暂无保存的壁纸' },
      { name: 'not JSON', set: () => (service.overrides['GET /api/wallpapers'] = () => ({ body: '<html>' })), alert: '获取云端壁纸失败，请检查网络连接' },
      { name: 'the list dropped', set: () => (service.overrides['GET /api/wallpapers'] = () => 'drop'), alert: '获取云端壁纸失败，请检查网络连接' },
    ];
    for (const c of CASES) {
      service.reset();
      c.set();
      const before = dialogs.length;
      await openSelector(page);
      await until(() => dialogs.length > before, c.name);
      assert.deepEqual(alerts(dialogs.slice(before)), [c.alert], c.name);
      assert.equal(await page.evaluate(() => document.getElementById('loadingOverlay').classList.contains('show')), false, c.name);
      await page.clock.runFor(300); // the choice dialog has faded
    }
    await context.close();
  });

  it('lists the cloud wallpapers as text and imports the one chosen', async () => {
    const { username, cookies } = signedInUser();
    service.addWallpaper(username, { name: MARKUP, data: Buffer.alloc(1536), updated_at: '2026-05-01T08:00:00.000Z' });
    const id = service.addWallpaper(username, { name: '云端.velmora', data: MEDIA_FILE, updated_at: '2025-12-14T08:00:00.000Z' });
    const { page, dialogs, context } = await openLibrary({ cookies });
    await openSelector(page);
    await page.waitForSelector('#cloudSelector.show');
    const listed = await page.evaluate(() => [...document.querySelectorAll('.cloud-item')].map((i) => [i.querySelector('.cloud-name').textContent, i.querySelector('.cloud-meta').textContent]));
    assert.deepEqual(listed, [[MARKUP, '1.5 KB · 2026年5月1日'], ['云端.velmora', `${MEDIA_FILE.length} B · 2025年12月14日`]]);
    assert.equal(await page.evaluate(() => document.querySelectorAll('.cloud-list img').length), 0);
    await page.click('.cloud-item:nth-child(2) .cloud-name');
    await until(() => alerts(dialogs).length === 1, 'the import');
    assert.deepEqual(alerts(dialogs), ['「云端」导入成功！']);
    const [stored] = Object.values(await readCache(page));
    assert.deepEqual([stored.projectName, stored.hasMedia, Buffer.from(stored.buffer).equals(MEDIA_FILE)], ['云端', true, true]);
    assert.deepEqual((await cards(page)).map((c) => c.name), ['创作壁纸', '云端', '导入壁纸']);
    // The calls carry the sign-in cookie and no header of their own.
    const calls = service.requests.filter((r) => r.method !== 'OPTIONS');
    assert.deepEqual(calls.map((r) => `${r.method} ${r.path}`), ['GET /api/check-auth', 'GET /api/wallpapers', `GET /api/wallpapers/${id}`]);
    assert.ok(calls.every((r) => r.signedIn && r.contentType === null));
    await context.close();
  });

  it('a download that fails or is not a wallpaper file stores nothing', async () => {
    const { username, cookies } = signedInUser();
    service.addWallpaper(username, { name: 'x', data: Buffer.from('not a file') });
    const { page, dialogs, context } = await openLibrary({ cookies });
    for (const [set, alert] of [
      [() => {}, '导入失败: 无效的文件格式'],
      [() => (service.overrides['GET /api/wallpapers/:id'] = () => ({ status: 500, body: { success: false } })), '导入失败: 下载失败'],
      [() => (service.overrides['GET /api/wallpapers/:id'] = () => 'drop'), '导入失败: 无法从云端下载壁纸'],
    ]) {
      service.reset();
      set();
      const before = dialogs.length;
      await openSelector(page);
      await page.waitForSelector('#cloudSelector.show');
      await page.click('.cloud-item .cloud-name');
      await until(() => dialogs.length > before);
      assert.deepEqual(alerts(dialogs.slice(before)), [alert]);
      await page.clock.runFor(300);
    }
    assert.deepEqual(await readCache(page), {});
    await context.close();
  });

  it('deletes cloud copies; the last one closes the selector', async () => {
    const { username, cookies } = signedInUser();
    const first = service.addWallpaper(username, { name: '一', data: FILE });
    service.addWallpaper(username, { name: '二', data: FILE });
    const { page, dialogs, context } = await openLibrary({ cookies });
    await openSelector(page);
    await page.waitForSelector('#cloudSelector.show');
    service.overrides['DELETE /api/wallpapers/:id'] = () => ({ status: 409, body: { success: false, message: '正在使用' } });
    await page.click('.cloud-item:nth-child(1) .cloud-delete');
    await until(() => alerts(dialogs).length === 1);
    assert.deepEqual(alerts(dialogs), ['删除失败: 正在使用']);
    assert.equal(await page.evaluate(() => document.querySelector('.cloud-delete').classList.contains('busy')), false, 'the button comes back');
    delete service.overrides['DELETE /api/wallpapers/:id'];
    for (const left of [1, 0]) {
      await page.click('.cloud-item:not(.removing) .cloud-delete');
      await until(() => service.wallpapers.get(username).length === left, 'the deletion');
      // The page has its answer once the item fades out; 300 ms later it is gone.
      await page.waitForSelector('.cloud-item.removing');
      await page.clock.runFor(300);
    }
    assert.equal(served(`/api/wallpapers/${first}`, 'DELETE').length, 2);
    assert.equal(await page.locator('.cloud-item').count(), 0);
    assert.deepEqual(alerts(dialogs).slice(1), ['云端暂无壁纸']);
    await page.clock.runFor(300);
    assert.equal(await page.isVisible('#cloudSelector'), false);
    assert.deepEqual(service.wallpapers.get(username), []);
    assert.ok(dialogs.filter((d) => d.type === 'confirm').every((d) => d.message === '确定要删除这个云端壁纸吗？此操作不可恢复。'));
    await context.close();
  });
});

'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startEnv, until } = require('../support/browser');
const { PageApi } = require('../support/page-api');
const { appConfig } = require('../support/records');
const { wallpaper, listStorage, listView } = require('../support/particle-records');

const PAGE = 'particle/index.html';
const CLOCK = new Date('2026-05-04T10:00:00Z');
let env;
before(async () => {
  env = await startEnv();
});
after(async () => {
  await env.close();
});

async function openList(options = {}) {
  const opened = await env.open(PAGE, { clock: CLOCK, ...options });
  await opened.page.waitForLoadState('load');
  return opened;
}

const stored = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);

describe('particle list: drawing the saved wallpapers', () => {
  it('an empty list shows the create card and the empty state', async () => {
    const { page, context } = await openList({ desktop: false });
    const v = await listView(page);
    assert.equal(v.first.replace(/\s+/g, ''), '+创建新壁纸');
    assert.match(v.empty, /还没有保存的粒子壁纸/);
    assert.match(v.empty, /创建新壁纸/);
    assert.match(v.empty, /进入粒子编辑器/);
    assert.equal(v.cards.length, 0);
    assert.equal(v.overlay, false);
    await context.close();
  });

  it('one card per entry in list order, names as text, each style its picture', async () => {
    const list = [
      wallpaper(1, { name: '<img src=x onerror="window.hacked=1"><b>x</b>', desc: '' }),
      wallpaper(2, { type: 'plasma', color: '#FF0055', config: { bgColor: '#101010' } }),
      wallpaper(3, { type: 'ink', color: undefined, config: undefined }),
      wallpaper(4, { type: 'cyber' }),
      wallpaper(5, { type: 'steel' }),
    ];
    const { page, context } = await openList({ desktop: false, storage: listStorage(list) });
    const v = await listView(page);
    assert.equal(v.empty, null);
    assert.deepEqual(v.cards.map((c) => c.name), [list[0].name, '壁纸 2', '壁纸 3', '壁纸 4', '壁纸 5']);
    assert.equal(v.cards[0].nameElements, 0);
    assert.equal(await page.evaluate(() => window.hacked), undefined);
    assert.deepEqual(v.cards.map((c) => c.desc), ['自定义粒子壁纸', '描述 2', '描述 3', '描述 4', '描述 5']);
    // The preview runs from the background colour to the accent at about an eighth.
    assert.match(v.cards[1].background, /linear-gradient\(135deg, rgb\(16, 16, 16\), rgba\(255, 0, 85, 0\.12\d*\)\)/);
    assert.match(v.cards[2].background, /rgb\(26, 26, 46\), rgba\(78, 205, 196, 0\.12\d*\)/);
    const tags = (c) => c.picture.map((p) => p.split(':')[0]).join(',');
    assert.equal(tags(v.cards[0]), 'circle,circle,circle,circle,circle,circle');
    assert.equal(tags(v.cards[1]), 'circle,circle,circle');
    assert.ok(v.cards[1].picture.every((p) => p.endsWith(':#FF0055')));
    assert.equal(tags(v.cards[2]), 'ellipse,ellipse,ellipse,ellipse');
    assert.equal(tags(v.cards[3]), 'line,line,rect,rect,rect,rect,rect');
    assert.equal(tags(v.cards[4]), tags(v.cards[0]));
    await context.close();
  });

  it('an unparsable list counts as empty', async () => {
    const { page, logs, context } = await openList({ desktop: false, storage: { particle_wallpapers: '[{"id":' } });
    assert.match((await listView(page)).empty, /还没有保存的粒子壁纸/);
    assert.ok(logs.some((l) => l.startsWith('加载保存的壁纸失败:')));
    await context.close();
  });

  it('a save in another document of the origin redraws the list', async () => {
    const { page, context } = await openList({ desktop: false });
    const other = await context.newPage();
    await other.goto(env.origin + '/__fixtures__/blank.html');
    await other.evaluate((entry) => {
      localStorage.setItem('particle_wallpapers', JSON.stringify([entry]));
      localStorage.setItem('new_particle_wallpaper', entry.id);
      localStorage.removeItem('new_particle_wallpaper');
    }, wallpaper(7));
    await until(async () => (await listView(page)).cards.length === 1, 'the redrawn list');
    assert.equal((await listView(page)).cards[0].name, '壁纸 7');
    await context.close();
  });
});

describe('particle list: applying a wallpaper', () => {
  const DESKTOP = { get_config: appConfig({ startup_behavior: 'show_control', theme: 'light' }), save_config: null };

  it('desktop: the stored page, then a whole record with the particle configuration', async () => {
    const entry = wallpaper(1, { config: { ...wallpaper(1).config, bgColor: '#112233' } });
    const { page, api, context } = await openList({ answers: DESKTOP, storage: listStorage([entry]) });
    await page.click('.card .apply');
    await until(() => api.commands('save_config').length === 1, 'save_config');
    assert.deepEqual(api.commands('save_config')[0].args, {
      newConfig: {
        version: '1.0.0',
        theme: 'dark',
        wallpaper_type: 'particle',
        wallpaper_url: null,
        components: [],
        background: { type_: 'color', value: '#112233' },
        particle_config: entry.config,
        startup_behavior: 'show_control',
      },
    });
    assert.ok(api.commands('get_config')[0].at < api.commands('save_config')[0].at);
    await until(async () => (await listView(page)).toast, 'the toast');
    assert.deepEqual((await listView(page)).toast, { text: '粒子壁纸已应用到桌面', kind: 'toast success show' });
    assert.equal(await stored(page, 'current_particle_wallpaper_html'), entry.htmlContent);
    assert.equal(await stored(page, 'current_particle_wallpaper_id'), entry.id);
    assert.equal((await listView(page)).overlay, false);
    await context.close();
  });

  it('an entry without config or page: the entry itself on black, the stored page kept', async () => {
    const entry = { id: 'wallpaper_5', name: 'bare', type: 'spark', color: '#4ECDC4' };
    const { page, api, context } = await openList({
      answers: { get_config: appConfig({ startup_behavior: undefined }), save_config: null },
      storage: { ...listStorage([entry]), current_particle_wallpaper_html: '<p>earlier</p>', current_particle_wallpaper_id: 'wallpaper_1' },
    });
    await page.click('.card .apply');
    await until(() => api.commands('save_config').length === 1, 'save_config');
    const record = api.commands('save_config')[0].args.newConfig;
    assert.deepEqual(record.particle_config, entry);
    assert.deepEqual(record.background, { type_: 'color', value: '#000000' });
    assert.equal(record.startup_behavior, 'wallpaper_only');
    assert.equal(await stored(page, 'current_particle_wallpaper_html'), '<p>earlier</p>');
    assert.equal(await stored(page, 'current_particle_wallpaper_id'), 'wallpaper_1');
    await context.close();
  });

  it('a refused save shows the error, the new page is already stored', async () => {
    const entry = wallpaper(2);
    const { page, context } = await openList({ answers: { ...DESKTOP, save_config: PageApi.reject('配置目录不可写') }, storage: listStorage([entry]) });
    await page.click('.card .apply');
    await until(async () => (await listView(page)).toast, 'the toast');
    assert.deepEqual((await listView(page)).toast, { text: '应用壁纸失败: 配置目录不可写', kind: 'toast error show' });
    assert.equal(await stored(page, 'current_particle_wallpaper_html'), entry.htmlContent);
    await context.close();
  });

  it('web mode keeps the copy\'s other keys and calls no command', async () => {
    const entry = wallpaper(3);
    const copy = { version: '0.9', theme: 'light', wallpaper_type: 'clock', wallpaper_url: '../clock/clock-display.html', extra: 7 };
    const { page, context } = await openList({ desktop: false, storage: { ...listStorage([entry]), 'velmora-config': JSON.stringify(copy) } });
    await page.click('.card .apply');
    await until(async () => (await listView(page)).toast, 'the toast');
    assert.equal((await listView(page)).toast.text, '粒子壁纸已应用到桌面');
    assert.deepEqual(JSON.parse(await stored(page, 'velmora-config')), {
      version: '1.0.0',
      theme: 'dark',
      wallpaper_type: 'particle',
      wallpaper_url: null,
      extra: 7,
      components: [],
      background: { type_: 'color', value: '#000000' },
      particle_config: entry.config,
      startup_behavior: 'wallpaper_only',
    });
    await context.close();
  });
});

describe('particle list: deleting and clearing', () => {
  it('delete asks first; cancel keeps, delete removes and writes the list', async () => {
    const list = [wallpaper(1), wallpaper(2), wallpaper(3)];
    const { page, context } = await openList({ desktop: false, storage: { ...listStorage(list), current_particle_wallpaper_html: 'applied' } });
    const deleteButtons = page.locator('.card .delete');
    await deleteButtons.nth(1).click();
    assert.deepEqual((await listView(page)).dialog, { title: '确认删除?', text: '此操作将永久删除该粒子壁纸，无法恢复。', ok: '删除' });
    await page.click('#confirmCancel');
    assert.equal((await listView(page)).dialog, null);
    assert.equal((await listView(page)).cards.length, 3);
    await deleteButtons.nth(1).click();
    await page.click('#confirmOk');
    const v = await listView(page);
    assert.equal(v.dialog, null);
    assert.deepEqual(v.cards.map((c) => c.name), ['壁纸 1', '壁纸 3']);
    assert.deepEqual(JSON.parse(v.stored).map((w) => w.id), [list[0].id, list[2].id]);
    assert.deepEqual(v.toast, { text: '壁纸已删除', kind: 'toast success show' });
    // The applied wallpaper's page stays for the desktop.
    assert.equal(await stored(page, 'current_particle_wallpaper_html'), 'applied');
    await context.close();
  });

  it('clear all: nothing with an empty list; else its own question, and delete gets its texts back', async () => {
    const empty = await openList({ desktop: false });
    await empty.page.click('#clearAllBtn');
    assert.equal((await listView(empty.page)).dialog, null);
    await empty.context.close();

    const { page, context } = await openList({ desktop: false, storage: listStorage([wallpaper(1), wallpaper(2)]) });
    await page.click('#clearAllBtn');
    assert.deepEqual((await listView(page)).dialog, { title: '确认清空', text: '确定要清空所有保存的粒子壁纸吗？此操作不可恢复。', ok: '确定' });
    await page.click('#confirmCancel');
    await page.locator('.card .delete').first().click();
    assert.equal((await listView(page)).dialog.ok, '删除');
    await page.click('#confirmCancel');
    await page.click('#clearAllBtn');
    await page.click('#confirmOk');
    const v = await listView(page);
    assert.equal(v.cards.length, 0);
    assert.equal(v.stored, '[]');
    assert.deepEqual(v.toast, { text: '已清空所有壁纸', kind: 'toast success show' });
    await context.close();
  });

  it('a write that fails keeps the list and says why', async () => {
    const { page, context } = await openList({ desktop: false, storage: listStorage([wallpaper(1)]) });
    await page.evaluate(() => {
      Storage.prototype.setItem = () => {
        throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      };
    });
    await page.click('.card .delete');
    await page.click('#confirmOk');
    const v = await listView(page);
    assert.deepEqual(v.toast, { text: '保存失败: 浏览器存储空间已满', kind: 'toast error show' });
    assert.equal(v.cards.length, 1);
    await context.close();
  });
});

describe('particle list: leaving', () => {
  it('back posts the plain string in the program and opens the control page in a browser', async () => {
    const framed = await env.open('__fixtures__/host.html?src=/' + PAGE, { clock: CLOCK });
    const frame = await until(() => framed.page.mainFrame().childFrames()[0], 'the framed page');
    await frame.waitForLoadState('load');
    await frame.click('#backBtn');
    await until(async () => (await framed.page.evaluate(() => window.received)).length === 1, 'the back message');
    assert.deepEqual(await framed.page.evaluate(() => window.received), ['goBack']);
    await framed.context.close();

    const { page, context } = await openList({ desktop: false });
    await Promise.all([page.waitForURL('**/control/index.html'), page.click('#backBtn')]);
    await context.close();
  });

  it('the editor opens in the same frame 100 ms after the overlay shows', async () => {
    const { page, context } = await openList({ desktop: false });
    await page.click('#editorBtn');
    assert.equal((await listView(page)).overlay, true);
    assert.match(page.url(), /particle\/index\.html$/);
    await Promise.all([page.waitForURL('**/lizi/index.html'), page.clock.runFor(100)]);
    await context.close();
  });

  it('the notice closes until the page is opened again', async () => {
    const { page, context } = await openList({ desktop: false });
    await page.click('#noticeClose');
    assert.equal(await page.isVisible('#noticeBar'), false);
    await page.reload();
    assert.equal(await page.isVisible('#noticeBar'), true);
    await context.close();
  });
});

'use strict';
// What the video-site pages have in common (the way back, the logos) and the two pages
// beside the sync page that no window opens: the loading page and the framed browser.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startEnv, until } = require('../support/browser');
const { appConfig } = require('../support/records');

const NOW = new Date('2026-05-04T10:00:00Z');
let env;
before(async () => {
  env = await startEnv();
});
after(async () => {
  await env.close();
});

describe('the embed and sync pages', () => {
  for (const path of ['bilibili/bilibili.html', 'bilibili/sync.html']) {
    it(`${path}: back posts {action: "goBack"} to the control page; alone in a browser it goes there`, async () => {
      const host = await env.open(`__fixtures__/host.html?src=/${path}`, { answers: { get_config: appConfig() } });
      const frame = await until(() => host.page.mainFrame().childFrames()[0], 'the framed page');
      await frame.waitForLoadState('load');
      await frame.click('#backBtn');
      await until(async () => (await host.page.evaluate(() => window.received)).length === 1);
      assert.deepEqual(await host.page.evaluate(() => window.received), [{ action: 'goBack' }]);
      await host.context.close();

      const { page, context } = await env.open(path, { desktop: false });
      await Promise.all([page.waitForURL(/\/control\/index\.html$/), page.click('#backBtn')]);
      await context.close();
    });
  }

  it('every logo is a square vector image', async () => {
    const { page, context } = await env.open('bilibili/sync.html', { desktop: false });
    const names = ['bilibili', 'youtube', 'iqiyi', 'tencent', 'mgtv', 'youku', 'kuaishou', 'douyin', 'ixigua'];
    const shown = await page.evaluate((list) => Promise.all(list.map((n) => new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve(img.naturalWidth > 0 && img.naturalWidth === img.naturalHeight);
      img.onerror = () => resolve(false);
      img.src = 'logos/' + n + '.svg';
    }))), names);
    assert.deepEqual(shown, names.map(() => true));
    await context.close();
  });
});

describe('bilibili/browser.html', () => {
  it('frames the site without top navigation and announces a video page it can read', async () => {
    // The site stands on our own test origin here, so its address can be read.
    const { page, api, context } = await env.open('bilibili/browser.html', { settings: { bili_www: env.origin + '/' } });
    const frame = page.locator('#browserFrame');
    assert.equal(await frame.getAttribute('sandbox'), 'allow-scripts allow-same-origin allow-popups allow-forms');
    await until(async () => (await page.textContent('#currentUrl')) === env.origin + '/', 'the frame address');
    await page.click('#detectBtn');
    assert.equal(api.calls.filter((c) => c.name === 'event.emit').length, 0);

    const video = env.origin + '/video/BV1xx411c7mD?p=2';
    await page.evaluate((src) => { document.getElementById('browserFrame').src = src; }, video);
    await until(async () => (await page.textContent('#currentUrl')) === video, 'the video address');
    await page.click('#detectBtn');
    await until(() => api.calls.some((c) => c.name === 'event.emit'), 'the emit');
    assert.deepEqual(api.calls.find((c) => c.name === 'event.emit').args, {
      event: 'bilibili-video-detected',
      payload: { url: video, bvid: 'BV1xx411c7mD' },
    });
    await context.close();
  });

  it('a site of another origin shows its set address and announces nothing', async () => {
    const other = env.origin.replace('127.0.0.1', 'localhost');
    const { page, api, context } = await env.open('bilibili/browser.html', { settings: { bili_www: other } });
    await until(async () => (await page.textContent('#currentUrl')) === other + '/', 'the set address');
    await page.evaluate((src) => { document.getElementById('browserFrame').src = src; }, other + '/video/BV1xx411c7mD');
    await until(async () => (await page.textContent('#currentUrl')) === other + '/video/BV1xx411c7mD');
    await page.click('#detectBtn');
    await page.waitForTimeout(100);
    assert.equal(api.calls.filter((c) => c.name === 'event.emit').length, 0);
    await context.close();
  });
});

describe('bilibili/browser.html and blank.html: a site setting of another scheme', () => {
  const HOSTILE = 'javascript:parent.document.title="ran"//';
  it('the frame stays empty and the page does not leave', async () => {
    const framed = await env.open('bilibili/browser.html', { settings: { bili_www: HOSTILE } });
    await until(() => framed.logs.some((l) => l.startsWith('拒绝加载哔哩哔哩主页: 地址的协议 javascript:')), 'the refusal');
    assert.equal(await framed.page.locator('#browserFrame').getAttribute('src'), null);
    assert.notEqual(await framed.page.title(), 'ran');
    await framed.context.close();

    const blank = await env.open('bilibili/blank.html', { settings: { bili_www: HOSTILE } });
    await until(() => blank.api.listens('navigate-to-bilibili').length === 1, 'the subscription');
    await blank.api.emit('navigate-to-bilibili', null);
    await until(async () => (await blank.page.textContent('#status')).startsWith('拒绝跳转: 地址的协议 javascript:'));
    assert.equal(blank.page.url(), env.origin + '/bilibili/blank.html');
    assert.notEqual(await blank.page.title(), 'ran');
    await blank.context.close();
  });
});

describe('bilibili/blank.html', () => {
  it('goes to the site when the program says so', async () => {
    const { page, api, context } = await env.open('bilibili/blank.html', { settings: { bili_www: env.origin + '/__fixtures__' } });
    await until(() => api.listens('navigate-to-bilibili').length === 1, 'the subscription');
    await until(async () => (await page.textContent('#status')) === '等待导航事件...');
    await Promise.all([page.waitForURL(env.origin + '/__fixtures__/'), api.emit('navigate-to-bilibili', null)]);
    await context.close();
  });

  it('still on itself after 5 s: the error line and the address', async () => {
    const { page, context } = await env.open('bilibili/blank.html', { desktop: false, clock: NOW });
    await page.clock.runFor(4999);
    assert.equal(await page.isVisible('#error'), false);
    assert.equal(await page.textContent('#status'), '页面已加载');
    await page.clock.runFor(1);
    assert.equal(await page.isVisible('#error'), true);
    assert.equal(await page.textContent('#status'), '当前URL: ' + env.origin + '/bilibili/blank.html');
    await context.close();
  });
});

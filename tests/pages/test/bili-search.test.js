'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startEnv, until } = require('../support/browser');
const { PageApi } = require('../support/page-api');
const { searchResult, videoInfo, loginStatus, JPEG } = require('../support/bili-records');
const { toast, toastShown, settle, NOW } = require('../support/bili-downloader');

const PAGE = 'bili-search/index.html';
let env;
before(async () => {
  env = await startEnv();
});
after(async () => {
  await env.close();
});

const MARKUP = '<img src=x onerror="window.hacked=1"><script>window.hacked=2</script>壁纸';

async function openSearch(answers, options = {}) {
  const opened = await env.open(PAGE, { clock: NOW, answers, ...options });
  if (options.desktop !== false) await until(() => opened.api.commands('search_bili_videos').length === 1, 'the search at load');
  return opened;
}

function cards(page) {
  return page.evaluate(() =>
    Array.from(document.querySelectorAll('.result-card')).map((card) => ({
      title: card.querySelector('.card-title').textContent,
      titleElements: card.querySelector('.card-title').children.length,
      author: card.querySelector('.card-author').textContent,
      views: card.querySelector('.card-views').textContent,
      duration: card.querySelector('.duration') ? card.querySelector('.duration').textContent : null,
      loading: !!card.querySelector('.cover-loading'),
      cover: card.querySelector('.cover-box img') ? card.querySelector('.cover-box img').src.slice(0, 5) : null,
      text: card.textContent,
    })),
  );
}

const message = (page) => page.evaluate(() => (document.querySelector('#results .message') || {}).innerText || null);

describe('search: results', () => {
  it('searches the first keyword at load and shows titles as their text', async () => {
    const { page, api, context } = await openSearch({
      search_bili_videos: [
        searchResult({ title: 'Tom &amp; Jerry 动态&lt;壁纸&gt;', view: '1.2万', like: '999' }),
        searchResult({ bvid: 'BV2yy511d8nE', title: MARKUP, author: '<b>作者</b>', duration: '01:05' }),
        // the site gives some hits no duration: no pill is drawn for them
        searchResult({ bvid: 'BV3zz611e9pF', title: '合集', duration: '' }),
      ],
      proxy_image: JPEG,
    });
    await page.waitForFunction(() => document.querySelectorAll('.result-card').length === 3);
    assert.deepEqual(api.commands('search_bili_videos')[0].args, { keyword: '电脑动态壁纸', page: 1 });
    assert.equal(await page.inputValue('#searchInput'), '电脑动态壁纸');
    assert.equal(await page.textContent('#resultTitle'), '"电脑动态壁纸" 的搜索结果');
    assert.deepEqual(await page.evaluate(() => Array.from(document.querySelectorAll('.tag')).map((t) => t.textContent)), [
      '电脑动态壁纸', '4K风景', '二次元壁纸', '赛博朋克', '星空宇宙', '治愈系',
    ]);
    const shown = await cards(page);
    assert.deepEqual(shown.map((c) => [c.title, c.titleElements, c.author, c.views, c.duration]), [
      ['Tom & Jerry 动态<壁纸>', 0, '壁纸达人', '1.2万', '10:23'],
      ['window.hacked=2壁纸', 0, '<b>作者</b>', '12.5万', '01:05'],
      ['合集', 0, '壁纸达人', '12.5万', null],
    ]);
    assert.ok(!shown[0].text.includes('999'), 'the like count is not shown');
    assert.equal(await page.evaluate(() => window.hacked), undefined);
    assert.equal(await page.textContent('#searchBtn'), '搜索');
    await context.close();
  });

  it('refuses a keyword of blanks; a tag searches its keyword', async () => {
    const { page, api, context } = await openSearch({ search_bili_videos: [] });
    await page.waitForFunction(() => document.querySelector('#results .message') && !document.getElementById('searchBtn').disabled);
    assert.equal(await message(page), '没有找到相关视频');
    await page.fill('#searchInput', '  \t ');
    await page.click('#searchBtn');
    assert.deepEqual(await toast(page), { text: '请输入搜索关键词', kind: 'warning' });
    assert.equal(api.commands('search_bili_videos').length, 1);
    await page.click('.tag:nth-child(5)');
    await until(() => api.commands('search_bili_videos').length === 2);
    assert.deepEqual(api.commands('search_bili_videos')[1].args, { keyword: '星空宇宙', page: 1 });
    assert.equal(await page.inputValue('#searchInput'), '星空宇宙');
    await page.fill('#searchInput', '  星空  ');
    await page.press('#searchInput', 'Enter');
    await until(() => api.commands('search_bili_videos').length === 3);
    assert.deepEqual(api.commands('search_bili_videos')[2].args, { keyword: '星空', page: 1 });
    await context.close();
  });

  it('a failed search shows its error in the results and a toast', async () => {
    const { page, context } = await openSearch({ search_bili_videos: PageApi.reject('搜索请求失败: operation timed out') });
    await toastShown(page, '搜索请求失败: operation timed out', 'error');
    assert.equal(await message(page), '搜索请求失败: operation timed out\n请稍后重试或检查网络连接');
    assert.deepEqual(await page.evaluate(() => [document.getElementById('searchBtn').textContent, document.getElementById('searchBtn').disabled]), ['搜索', false]);
    await context.close();
  });
});

describe('search: failures in the engine\'s words', () => {
  // Answers that make the engine throw inside the page: the page shows its own sentence, the
  // engine's words go to the console.
  it('a result the page cannot read fails the search with the page\'s sentence alone', async () => {
    const { page, logs, context } = await openSearch({ search_bili_videos: [searchResult(), null] });
    await toastShown(page, '搜索失败', 'error');
    assert.equal(await message(page), '搜索失败\n请稍后重试或检查网络连接');
    assert.ok(logs.some((l) => l.startsWith('搜索失败:') && /TypeError|Cannot read/.test(l)), logs.join('\n'));
    await context.close();
  });

  it('a parse answer the page cannot read shows the page\'s sentence alone', async () => {
    const { page, logs, context } = await openSearch({ search_bili_videos: [searchResult()], parse_bili_video: { qualities: 7 }, proxy_image: JPEG });
    await page.waitForFunction(() => document.querySelectorAll('.result-card').length === 1);
    await page.click('.parse-btn');
    await toastShown(page, '解析失败', 'error');
    assert.ok(logs.some((l) => l.startsWith('解析视频失败:') && /TypeError|not iterable/.test(l)), logs.join('\n'));
    await context.close();
  });
});

describe('search: covers', () => {
  it('asks the proxy one cover every 500 ms and tries each up to three times', async () => {
    const failures = { c1: 2, c2: 3 };
    const { page, api, context } = await openSearch({
      search_bili_videos: ['c0', 'c1', 'c2'].map((cover, i) => searchResult({ bvid: 'BV' + i, cover })),
      proxy_image: ({ url }) => ((failures[url] = (failures[url] || 0) - 1) >= 0 ? PageApi.reject('获取图片失败: HTTP 502') : JPEG),
    });
    await page.waitForFunction(() => document.querySelectorAll('.result-card').length === 3);
    const tries = (url) => api.commands('proxy_image').filter((c) => c.args.url === url).length;
    const at = async (ms, expected) => {
      await page.clock.runFor(ms);
      await until(() => ['c0', 'c1', 'c2'].every((u, i) => tries(u) === expected[i]), `tries ${expected}`);
      await settle(page);
      return cards(page);
    };
    let shown = await at(0, [1, 0, 0]);
    assert.equal(shown[0].cover, 'blob:');
    assert.equal(shown[0].loading, false);
    await at(499, [1, 0, 0]);
    await at(1, [1, 1, 0]); // 500: c1, fails
    await at(500, [1, 1, 1]); // 1000: c2, fails
    await at(499, [1, 1, 1]);
    await at(1, [1, 2, 1]); // 1500: c1 again, 1000 ms after its failure; fails
    await at(500, [1, 2, 2]); // 2000: c2 again; fails
    shown = await at(1499, [1, 2, 2]);
    assert.deepEqual(shown.map((c) => c.loading), [false, true, true]);
    shown = await at(1, [1, 3, 2]); // 3500: c1 a third time, 2000 ms after; it comes
    assert.deepEqual([shown[1].cover, shown[1].loading], ['blob:', false]);
    shown = await at(500, [1, 3, 3]); // 4000: c2 a third time; given up
    assert.deepEqual([shown[2].cover, shown[2].loading], [null, false]);
    await at(10000, [1, 3, 3]);
    await context.close();
  });

  it('a new search drops the covers of the earlier one', async () => {
    let release;
    const held = new Promise((r) => {
      release = r;
    });
    const { page, api, context } = await openSearch({
      search_bili_videos: ({ keyword }) =>
        keyword === '电脑动态壁纸'
          ? [searchResult({ cover: 'old0' }), searchResult({ cover: 'old1' })]
          : [searchResult({ title: '新的', cover: 'new0' }), searchResult({ title: '新的', cover: 'new1' })],
      proxy_image: ({ url }) => (url.startsWith('old') ? held.then(() => JPEG) : PageApi.reject('获取图片失败: HTTP 404')),
    });
    await page.waitForFunction(() => document.querySelectorAll('.result-card').length === 2);
    await page.clock.runFor(0);
    await until(() => api.commands('proxy_image').length === 1);
    await page.click('.tag:nth-child(2)');
    await page.waitForFunction(() => document.querySelector('.card-title') && document.querySelector('.card-title').textContent === '新的');
    release();
    await page.clock.runFor(500 + 1000 + 2000 + 1000);
    await settle(page);
    const shown = await cards(page);
    assert.deepEqual(shown.map((c) => c.cover), [null, null], 'no cover of the earlier search');
    const urls = api.commands('proxy_image').map((c) => c.args.url);
    assert.deepEqual([...new Set(urls)], ['old0', 'new0', 'new1'], 'the earlier search asks for nothing more');
    await context.close();
  });
});

describe('search: choosing a quality and handing the video over', () => {
  it('the dialog lists the parsed qualities; the downloader takes the video and queues it', async () => {
    const { page, api, context } = await openSearch({
      search_bili_videos: [searchResult()],
      proxy_image: JPEG,
      parse_bili_video: videoInfo({}, [116, 80, 64]),
      // the downloader page, after the hand-over
      check_bili_login: loginStatus(true),
      scan_downloaded_videos: [],
      get_bili_download_tasks: [],
      start_bili_download: null,
    });
    await page.waitForFunction(() => document.querySelectorAll('.result-card').length === 1);
    await page.clock.runFor(0);
    await page.waitForFunction(() => document.querySelector('.cover-box img'));
    await page.click('.parse-btn');
    await until(() => api.commands('parse_bili_video').length === 1);
    await page.waitForFunction(() => document.getElementById('dialogQuality').options.length === 4);
    assert.deepEqual(api.commands('parse_bili_video')[0].args, { bvid: 'BV1xx411c7mD' });
    const dialog = await page.evaluate(() => ({
      shown: document.getElementById('parseDialog').classList.contains('show'),
      title: document.getElementById('dialogTitle').textContent,
      author: document.getElementById('dialogAuthor').textContent,
      cover: document.getElementById('dialogCover').src === document.querySelector('.cover-box img').src,
      options: Array.from(document.getElementById('dialogQuality').options).map((o) => [o.value, o.text, o.disabled]),
    }));
    assert.deepEqual(dialog, {
      shown: true,
      title: '超高清4K电脑动态壁纸',
      author: '壁纸达人',
      cover: true,
      options: [['', '选择清晰度...', false], ['116', '1080P60 高帧率', false], ['80', '1080P 高清', false], ['64', '720P 高清', false]],
    });
    await page.click('#confirmBtn');
    assert.deepEqual(await toast(page), { text: '请选择清晰度', kind: 'warning' });
    await page.selectOption('#dialogQuality', '80');
    await page.click('#confirmBtn');
    await page.waitForURL(/\/bili-downloader\/index\.html\?bvid=BV1xx411c7mD&quality=80$/);
    await until(() => api.commands('parse_bili_video').length === 2, 'the downloader parses the video');
    await page.waitForFunction(() => location.search === '' && !document.getElementById('videoCard').hidden);
    await page.clock.runFor(500);
    await until(() => api.commands('start_bili_download').length === 1, 'the downloader queues it');
    assert.deepEqual(api.commands('start_bili_download')[0].args, { taskId: String(NOW.getTime() + 10000 + 500), bvid: 'BV1xx411c7mD', quality: 80 });
    await context.close();
  });

  it('a failed parse leaves the dialog open and empty; cancel closes it; back opens the downloader', async () => {
    const { page, context } = await openSearch({ search_bili_videos: [searchResult()], proxy_image: PageApi.reject('x'), parse_bili_video: PageApi.reject('API错误: 稿件不可见') });
    await page.waitForFunction(() => document.querySelectorAll('.result-card').length === 1);
    await page.click('.parse-btn');
    await toastShown(page, '解析失败: API错误: 稿件不可见', 'error');
    assert.equal(await page.evaluate(() => document.getElementById('dialogQuality').options.length), 1);
    assert.equal(await page.evaluate(() => document.getElementById('dialogCover').hidden), true);
    await page.click('#confirmBtn');
    assert.deepEqual(await toast(page), { text: '请选择清晰度', kind: 'warning' });
    await page.click('#cancelBtn');
    assert.equal(await page.evaluate(() => document.getElementById('parseDialog').classList.contains('show')), false);
    await page.click('#backBtn');
    await page.waitForURL(/\/bili-downloader\/index\.html$/);
    await context.close();
  });

  it('in a browser: two sample results after 1 s and the three sample qualities', async () => {
    const { page, context } = await openSearch({}, { desktop: false });
    await page.clock.runFor(999);
    assert.equal(await page.evaluate(() => document.querySelectorAll('.result-card').length), 0);
    await page.clock.runFor(1);
    await page.waitForFunction(() => document.querySelectorAll('.result-card').length === 2);
    const shown = await cards(page);
    assert.deepEqual(shown.map((c) => [c.title, c.author, c.duration, c.views, c.cover]), [
      ['超高清4K电脑动态壁纸 - 星空银河', '壁纸达人', '10:23', '12.5万', 'data:'],
      ['赛博朋克风格动态壁纸合集', '科技美学', '15:30', '8.2万', 'data:'],
    ]);
    await page.click('.result-card:nth-child(2) .parse-btn');
    assert.deepEqual(await page.evaluate(() => Array.from(document.getElementById('dialogQuality').options).map((o) => o.value)), ['', '16', '32', '64']);
    await page.selectOption('#dialogQuality', '32');
    await page.click('#confirmBtn');
    await page.waitForURL(/\/bili-downloader\/index\.html\?bvid=BV2yy511d8nE&quality=32$/);
    await context.close();
  });
});

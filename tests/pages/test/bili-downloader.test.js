'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startEnv, until } = require('../support/browser');
const { PageApi } = require('../support/page-api');
const { videoInfo, task, downloadedVideo, JPEG } = require('../support/bili-records');
const { openDownloader, view, toast, toastShown, parse, poll, settle, NOW } = require('../support/bili-downloader');
const { startClipServer } = require('../support/video-clips');

let env;
before(async () => {
  env = await startEnv();
});
after(async () => {
  await env.close();
});

const MARKUP = '<img src=x onerror="window.hacked=1"><b>粗体</b>';
// The clock of the harness stands 10 s after NOW, which is what new task ids read.
const FIRST_ID = String(NOW.getTime() + 10000);

function gate() {
  let open;
  const opened = new Promise((resolve) => {
    open = resolve;
  });
  return { opened, open };
}

// Web mode: parses the sample video, its simulated download to move in even steps.
async function parseSample(page) {
  await page.evaluate(() => {
    Math.random = () => 0.5;
  });
  await page.fill('#videoInput', 'BV1ab411c7mZ');
  await page.click('#parseBtn');
  await page.clock.runFor(1000);
  await page.waitForFunction(() => !document.getElementById('videoCard').hidden);
}

const options = (v) => v.options.slice(1).map((o) => `${o.value} ${o.text}${o.disabled ? ' [off]' : ''}`);

describe('downloader: parsing a video and its qualities', () => {
  const cases = [
    {
      name: 'logged out: login qualities are refused, missing ones are unsupported',
      loggedIn: false,
      codes: [80, 64, 32, 16],
      expect: [
        '127 8K 超高清 (不支持) [off]', '126 杜比视界 (不支持) [off]', '125 HDR 真彩 (不支持) [off]', '120 4K 超清 (不支持) [off]',
        '116 1080P60 高帧率 (不支持) [off]', '112 1080P+ 高码率 (不支持) [off]', '80 1080P 高清 (需登录) [off]',
        '74 720P60 高帧率 (不支持) [off]', '64 720P 高清', '32 480P 清晰', '16 360P 流畅', '6 240P 极速 (不支持) [off]',
      ],
    },
    {
      name: 'logged in: every offered code is plain',
      loggedIn: true,
      codes: [120, 116, 80, 74, 64],
      expect: [
        '127 8K 超高清 (不支持) [off]', '126 杜比视界 (不支持) [off]', '125 HDR 真彩 (不支持) [off]', '120 4K 超清',
        '116 1080P60 高帧率', '112 1080P+ 高码率 (不支持) [off]', '80 1080P 高清', '74 720P60 高帧率', '64 720P 高清',
        '32 480P 清晰 (不支持) [off]', '16 360P 流畅 (不支持) [off]', '6 240P 极速 (不支持) [off]',
      ],
    },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const { page, api, context } = await openDownloader(env, {
        loggedIn: c.loggedIn,
        answers: { parse_bili_video: videoInfo({}, c.codes), proxy_image: JPEG },
      });
      await parse(page, '看这个 https://www.bilibili.com/video/BV1xx411c7mD/?spm_id_from=333.1007 很好看');
      const v = await view(page);
      assert.equal(v.chip, c.loggedIn ? '已登录' : '未登录');
      assert.deepEqual(api.commands('parse_bili_video').map((x) => x.args), [{ bvid: 'BV1xx411c7mD' }]);
      assert.equal(v.options[0].text, '选择清晰度...');
      assert.deepEqual(options(v), c.expect);
      await context.close();
    });
  }

  it('refuses a blank field and an address without a BV id before any command', async () => {
    const { page, api, context } = await openDownloader(env);
    await page.fill('#videoInput', '   ');
    await page.click('#parseBtn');
    assert.deepEqual(await toast(page), { text: '请输入视频链接', kind: 'warning' });
    await page.fill('#videoInput', 'https://b23.tv/BV1xx411c7');
    await page.press('#videoInput', 'Enter');
    assert.deepEqual(await toast(page), { text: '无法识别的链接格式', kind: 'error' });
    assert.equal(api.commands('parse_bili_video').length, 0);
    await context.close();
  });

  it('shows the card as text, the cover from the proxied bytes, and a failure in a toast', async () => {
    const { page, api, context } = await openDownloader(env, {
      answers: { parse_bili_video: videoInfo({ title: MARKUP, author: MARKUP }), proxy_image: JPEG },
    });
    await parse(page, 'BV1xx411c7mD');
    await page.waitForFunction(() => document.getElementById('videoCover').src.startsWith('blob:'));
    assert.equal(await page.textContent('#videoTitle'), MARKUP);
    assert.equal(await page.textContent('#videoAuthor'), MARKUP);
    assert.equal(await page.textContent('#videoDuration'), '03:25');
    assert.equal(await page.evaluate(() => document.querySelectorAll('.video-card b, .video-card img[src="x"]').length), 0);
    assert.deepEqual(api.commands('proxy_image').map((x) => x.args), [{ url: 'https://i0.hdslb.com/bfs/archive/cover.jpg' }]);
    assert.equal(await page.evaluate(() => document.getElementById('videoCover').naturalWidth), 1);

    api.answer('proxy_image', PageApi.reject('获取图片失败: HTTP 404'));
    api.answer('parse_bili_video', PageApi.reject('API错误: 稿件不可见'));
    await page.click('#parseBtn');
    await toastShown(page, '解析失败: API错误: 稿件不可见', 'error');
    const v = await view(page);
    assert.equal(v.card, false);
    assert.deepEqual(v.parseButton, { text: '解析视频', disabled: false });
    assert.equal(v.options.length, 1);

    api.answer('parse_bili_video', videoInfo());
    await parse(page, 'BV1xx411c7mD');
    await until(() => api.commands('proxy_image').length === 2);
    await page.waitForFunction(() => document.getElementById('videoCover').src.startsWith('data:image/svg+xml'));
    assert.equal(await page.evaluate(() => window.hacked), undefined);
    await context.close();
  });
});

describe('downloader: failures in the engine\'s words', () => {
  // Answers that make the engine throw inside the page: the toast is the page's own sentence,
  // the engine's words go to the console.
  const cases = [
    { name: 'no video at all', answer: null, words: /Cannot read properties of null/ },
    { name: 'a quality list that is no list', answer: videoInfo({ qualities: 7 }), words: /is not a function|not iterable/ },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const { page, logs, context } = await openDownloader(env, { answers: { parse_bili_video: c.answer, proxy_image: JPEG } });
      await page.fill('#videoInput', 'BV1xx411c7mD');
      await page.click('#parseBtn');
      await toastShown(page, '解析失败', 'error');
      assert.ok(logs.some((l) => l.startsWith('解析视频失败:') && c.words.test(l)), logs.join('\n'));
      const v = await view(page);
      assert.deepEqual([v.card, v.parseButton], [false, { text: '解析视频', disabled: false }]);
      await context.close();
    });
  }
});

describe('downloader: the queue', () => {
  it('asks for a quality, starts the task under a fresh id and keeps ids unique', async () => {
    const starting = gate();
    const { page, api, context } = await openDownloader(env, {
      answers: {
        parse_bili_video: videoInfo(),
        proxy_image: JPEG,
        start_bili_download: () => starting.opened.then(() => null),
      },
    });
    await parse(page);
    await page.click('#addBtn');
    assert.deepEqual(await toast(page), { text: '请选择清晰度', kind: 'warning' });
    await page.selectOption('#qualitySelect', '64');
    await page.click('#addBtn');
    await until(() => api.commands('start_bili_download').length === 1);
    let v = await view(page);
    assert.equal(v.addDisabled, true, 'the add button waits for the start');
    assert.deepEqual(v.queue.map((e) => [e.id, e.title, e.quality, e.status, e.progress]), [[FIRST_ID, '星空延时摄影', '720P 高清', '等待中', '0%']]);
    assert.equal(v.count, '1 个任务');
    starting.open();
    await toastShown(page, '已添加到下载队列');
    // a second task within the same millisecond gets the next number
    await page.selectOption('#qualitySelect', '32');
    await page.click('#addBtn');
    await until(() => api.commands('start_bili_download').length === 2);
    assert.deepEqual(api.commands('start_bili_download').map((x) => x.args), [
      { taskId: FIRST_ID, bvid: 'BV1xx411c7mD', quality: 64 },
      { taskId: String(Number(FIRST_ID) + 1), bvid: 'BV1xx411c7mD', quality: 32 },
    ]);
    v = await view(page);
    assert.equal(v.count, '2 个任务');
    await context.close();
  });

  it('a failed start leaves the entry marked failed', async () => {
    const { page, context } = await openDownloader(env, {
      answers: { parse_bili_video: videoInfo(), proxy_image: JPEG, start_bili_download: PageApi.reject('任务表不可用') },
    });
    await parse(page);
    await page.selectOption('#qualitySelect', '64');
    await page.click('#addBtn');
    await toastShown(page, '启动下载失败: 任务表不可用', 'error');
    const v = await view(page);
    assert.deepEqual(v.queue.map((e) => [e.status, e.word]), [['失败', 'error']]);
    assert.equal(v.addDisabled, false);
    await context.close();
  });

  it('polls every 500 ms: progress, a failed task beside running ones, an unknown size, the status words', async () => {
    const opened = await openDownloader(env);
    const { page, api, context } = opened;
    await page.clock.runFor(499);
    assert.equal(api.commands('get_bili_download_tasks').length, 0);
    api.answer('get_bili_download_tasks', [
      task({ id: 'a', status: 'Downloading', progress: 42.7, speed: '2.1 MB/s' }),
      task({ id: 'b', title: '坏掉的视频', status: 'Error', error: '下载失败: HTTP 403' }),
      task({ id: 'c', title: '没有大小', status: 'Downloading', progress: -1, speed: '3.2 MB (1.1 MB/s)' }),
      task({ id: 'd', title: MARKUP, status: 'Merging', progress: 95 }),
    ]);
    await poll(opened);
    let v = await view(page);
    assert.deepEqual(
      v.queue.map((e) => [e.id, e.status, e.word, e.bar, e.progress, e.entering]),
      [
        ['a', '下载中', 'downloading', '42.7%', '42%', true],
        ['b', '失败', 'error', '0%', '0%', true],
        ['c', '下载中', 'downloading', '100%', '3.2 MB (1.1 MB/s)', true],
        ['d', '合并中', 'merging', '95%', '95%', true],
      ],
    );
    assert.equal(v.queue[3].title, MARKUP);
    assert.equal(v.count, '4 个任务');
    // a failed task says why; the others show no reason
    assert.deepEqual(v.queue.map((e) => e.failure), ['', '下载失败: HTTP 403', '', '']);

    // the error status may also come as an object with its text
    api.answer('get_bili_download_tasks', [
      task({ id: 'a', status: 'Downloading', progress: 61.2, speed: '2.4 MB/s' }),
      task({ id: 'b', status: { Error: '下载失败: HTTP 403' } }),
      task({ id: 'c', status: 'Downloading', progress: -1, speed: '6.4 MB (1.3 MB/s)' }),
      task({ id: 'd', status: 'Cancelled', progress: 95 }),
      task({ id: 'e', status: 'Parsing' }),
    ]);
    await poll(opened);
    v = await view(page);
    assert.deepEqual(
      v.queue.map((e) => [e.id, e.status, e.progress, e.entering]),
      [
        ['a', '下载中', '61%', false],
        ['b', '失败', '0%', false],
        ['c', '下载中', '6.4 MB (1.3 MB/s)', false],
        ['d', '已取消', '95%', false],
        ['e', '解析中', '0%', true],
      ],
    );
    assert.deepEqual(v.queue.map((e) => e.failure), ['', '下载失败: HTTP 403', '', '', '']);
    // entries whose task is gone stay; an empty answer changes nothing
    api.answer('get_bili_download_tasks', []);
    await poll(opened);
    assert.equal((await view(page)).queue.length, 5);
    await context.close();
  });

  it('never starts a poll while the last is unanswered', async () => {
    const held = gate();
    const opened = await openDownloader(env, {
      answers: { get_bili_download_tasks: () => held.opened.then(() => [task({ id: 'a', status: 'Downloading', progress: 10 })]) },
    });
    const { page, api, context } = opened;
    await page.clock.runFor(500);
    await until(() => api.commands('get_bili_download_tasks').length === 1);
    await page.clock.runFor(3000);
    await settle(page);
    assert.equal(api.commands('get_bili_download_tasks').length, 1);
    api.answer('get_bili_download_tasks', [task({ id: 'a', status: 'Downloading', progress: 30 })]);
    held.open();
    await page.waitForFunction(() => document.querySelector('.progress-text') && document.querySelector('.progress-text').textContent === '10%');
    await poll(opened);
    assert.equal((await view(page)).queue[0].progress, '30%');
    await context.close();
  });

  it('moves a completed task to the library exactly once, however many polls report it', async () => {
    const scanning = gate();
    let scans = 0;
    const done = task({ id: 'a', status: 'Completed', progress: 100, speed: '完成', file_path: 'C:\\dl\\星空延时摄影_720P 高清.mp4' });
    const opened = await openDownloader(env, {
      answers: {
        get_bili_download_tasks: [task({ id: 'a', status: 'Downloading', progress: 80 })],
        // the load's scan answers at once, the one for the file size waits
        scan_downloaded_videos: () => (scans++ === 0 ? [] : scanning.opened.then(() => [downloadedVideo({ file_path: done.file_path, file_size: '48.20 MB' })])),
        remove_bili_task: null,
      },
      // local time is a day ahead of UTC here
      timezone: 'Pacific/Kiritimati',
    });
    const { page, api, context } = opened;
    await poll(opened);
    api.answer('get_bili_download_tasks', [done]);
    await poll(opened);
    assert.deepEqual((await view(page)).queue.map((e) => e.status), ['已完成']);
    // it slides out for 400 ms, then asks for the file size; more polls report it meanwhile
    await poll(opened, 3);
    await until(() => scans === 2, 'the file size scan');
    await poll(opened, 2);
    scanning.open();
    await toastShown(page, '"星空延时摄影" 下载完成！', 'success');
    await until(() => api.commands('remove_bili_task').length === 1);
    await poll(opened, 2);
    const v = await view(page);
    assert.equal(v.queueEmpty, '暂无下载任务');
    assert.equal(v.count, '0 个任务');
    assert.equal(v.library.length, 1);
    assert.equal(v.library[0].title, '星空延时摄影');
    assert.equal(v.library[0].size, '48.20 MB');
    // in the form of the times the folder scan gives, local time
    assert.equal(v.library[0].time, '2026-05-05 00:00');
    assert.deepEqual(api.commands('remove_bili_task').map((x) => x.args), [{ taskId: 'a' }]);
    assert.equal(scans, 2);
    await context.close();
  });

  // Logged out the site may deliver a quality its list did not offer: the task may name it
  // otherwise than the library, which reads the quality from the file's name.
  it('a finished video has the quality name the library gives its file', async () => {
    const file = 'C:\\dl\\星空延时摄影_64.mp4';
    const opened = await openDownloader(env, {
      answers: {
        get_bili_download_tasks: [task({ id: 'a', status: 'Completed', progress: 100, quality: 64, quality_label: '64P', file_path: file })],
        remove_bili_task: null,
      },
    });
    opened.api.answer('scan_downloaded_videos', [downloadedVideo({ file_path: file, quality_label: '720P 高清', file_size: '3.00 MB' })]);
    // the first poll queues the task, the second moves it
    await poll(opened, 2);
    assert.deepEqual((await view(opened.page)).queue.map((e) => e.quality), ['64P']);
    await opened.page.clock.runFor(400);
    await toastShown(opened.page, '"星空延时摄影" 下载完成！');
    const v = await view(opened.page);
    assert.deepEqual(v.library.map((c) => [c.quality, c.size]), [['720P 高清', '3.00 MB']]);
    await opened.context.close();
  });

  it('a failed or cancelled task can be taken off the queue after confirmation', async () => {
    const opened = await openDownloader(env, {
      answers: {
        get_bili_download_tasks: [
          task({ id: 'a', status: 'Downloading', progress: 40 }),
          task({ id: 'b', title: '坏掉的视频', status: 'Error', error: '下载请求失败: HTTP 404 Not Found' }),
          task({ id: 'c', title: '取消的视频', status: 'Cancelled' }),
        ],
        remove_bili_task: null,
        'dialog.message': false,
      },
    });
    const { page, api, context } = opened;
    await poll(opened);
    const buttons = () => page.evaluate(() => Array.from(document.querySelectorAll('#queueList .queue-item')).map((i) => [i.dataset.id, Array.from(i.querySelectorAll('button')).map((b) => b.textContent)]));
    assert.deepEqual(await buttons(), [['a', []], ['b', ['移除']], ['c', ['移除']]]);

    // declined: nothing happens
    await page.click('.queue-item[data-id="b"] .queue-remove');
    await until(() => api.calls.some((x) => x.name === 'dialog.message'));
    await settle(page);
    assert.deepEqual(api.calls.find((x) => x.name === 'dialog.message').args, { message: '确定要从队列中移除 "坏掉的视频" 吗？', title: '确认', kind: 'warning', confirm: true });
    assert.equal((await view(page)).queue.length, 3);
    assert.equal(api.commands('remove_bili_task').length, 0);

    // accepted: the entry leaves at once, and a poll that still lists it does not bring it back
    api.answer('dialog.message', true);
    await page.click('.queue-item[data-id="b"] .queue-remove');
    await toastShown(page, '已从队列中移除', 'success');
    assert.deepEqual(api.commands('remove_bili_task').map((x) => x.args), [{ taskId: 'b' }]);
    await poll(opened);
    assert.deepEqual((await view(page)).queue.map((e) => e.id), ['a', 'c']);
    api.answer('remove_bili_task', PageApi.reject('io'));
    await page.click('.queue-item[data-id="c"] .queue-remove');
    await toastShown(page, '已从队列中移除', 'success');
    await poll(opened);
    assert.deepEqual((await view(page)).queue.map((e) => e.id), ['a']);
    assert.equal((await view(page)).count, '1 个任务');
    await context.close();
  });

  // A running task changes the queue at every poll: a click on another entry whose press
  // and release fall on either side of such a render still reaches its button.
  it('a click goes through while a poll draws the queue again between its press and release', async () => {
    const running = (progress) => task({ id: 'a', status: 'Downloading', progress, speed: '2.1 MB/s' });
    const failed = task({ id: 'b', title: '坏掉的视频', status: 'Error', error: '下载请求失败: HTTP 404 Not Found' });
    const opened = await openDownloader(env, {
      answers: { get_bili_download_tasks: [running(10), failed], remove_bili_task: null, 'dialog.message': true },
    });
    const { page, api, context } = opened;
    await poll(opened);
    // the entries have slid in
    await page.waitForFunction(() => document.getAnimations().length === 0);
    const button = page.locator('.queue-item[data-id="b"] .queue-remove');
    await button.scrollIntoViewIfNeeded();
    const box = await button.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    api.answer('get_bili_download_tasks', [running(20), failed]);
    await poll(opened);
    assert.equal((await view(page)).queue[0].progress, '20%');
    await page.mouse.up();
    await toastShown(page, '已从队列中移除', 'success');
    assert.deepEqual(api.commands('remove_bili_task').map((x) => x.args), [{ taskId: 'b' }]);
    await context.close();
  });

  it('a task finished while the page was closed is shown once beside the scanned file', async () => {
    const file = 'C:\\dl\\星空延时摄影_720P 高清.mp4';
    const opened = await openDownloader(env, {
      answers: {
        scan_downloaded_videos: [downloadedVideo({ file_path: file }), downloadedVideo({ id: 'b', title: '另一个', file_path: 'C:\\dl\\另一个.mp4' })],
        get_bili_download_tasks: [task({ id: 'a', status: 'Completed', progress: 100, file_path: file })],
        remove_bili_task: null,
      },
    });
    await poll(opened, 2);
    await opened.page.clock.runFor(400);
    await toastShown(opened.page, '"星空延时摄影" 下载完成！');
    const v = await view(opened.page);
    assert.deepEqual(v.library.map((c) => c.title), ['星空延时摄影', '另一个']);
    await opened.context.close();
  });
});

describe('downloader: the hand-over from the search page', () => {
  const cases = [
    { name: 'an allowed quality', quality: '64', label: '720P 高清', queued: true },
    { name: 'a quality that needs the login is still selected', quality: '80', label: '1080P 高清 (需登录)', queued: true },
    { name: 'a code the list does not hold', quality: '999', queued: false },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const { page, api, context } = await openDownloader(env, {
        query: `?bvid=BV1xx411c7mD&quality=${c.quality}`,
        answers: { parse_bili_video: videoInfo(), proxy_image: JPEG, start_bili_download: null },
      });
      await until(() => api.commands('parse_bili_video').length === 1);
      await page.waitForFunction(() => !document.getElementById('videoCard').hidden);
      assert.deepEqual(api.commands('parse_bili_video')[0].args, { bvid: 'BV1xx411c7mD' });
      assert.equal(await page.inputValue('#videoInput'), 'BV1xx411c7mD');
      assert.equal(await page.evaluate(() => location.search), '');
      assert.equal(await page.evaluate(() => location.pathname), '/bili-downloader/index.html');
      await page.clock.runFor(499);
      assert.equal(api.commands('start_bili_download').length, 0);
      await page.clock.runFor(1);
      await settle(page);
      const v = await view(page);
      if (c.queued) {
        await until(() => api.commands('start_bili_download').length === 1);
        assert.equal(v.selected, c.quality);
        // the id is the time of the add, 500 ms after the parse
        const id = String(NOW.getTime() + 10000 + 500);
        assert.deepEqual(api.commands('start_bili_download')[0].args, { taskId: id, bvid: 'BV1xx411c7mD', quality: Number(c.quality) });
        assert.equal((await view(page)).queue[0].quality, c.label);
      } else {
        assert.equal(v.selected, '');
        assert.equal(api.commands('start_bili_download').length, 0);
      }
      await context.close();
    });
  }
});

describe('downloader: the library', () => {
  const FILE = 'C:\\Users\\li\\AppData\\Roaming\\Velmora\\downloads\\星空延时摄影_720P 高清.mp4';

  it('lists the scanned files with a muted preview through the asset address', async () => {
    const { page, context } = await openDownloader(env, {
      answers: { scan_downloaded_videos: [downloadedVideo({ file_path: FILE }), downloadedVideo({ title: MARKUP, file_size: '' })] },
    });
    // the cards are on screen: their previews come
    await page.waitForFunction(() => document.querySelectorAll('#libraryGrid video').length === 2);
    const v = await view(page);
    assert.deepEqual(
      v.library.map((c) => [c.title, c.quality, c.size, c.time, c.muted]),
      [
        ['星空延时摄影', '720P 高清', '12.50 MB', '2026-05-01 09:30', true],
        [MARKUP, '720P 高清', '未知大小', '2026-05-01 09:30', true],
      ],
    );
    assert.equal(v.library[0].video, 'asset://localhost/' + encodeURIComponent(FILE));
    await context.close();
  });

  // What the library shows: the titles of the cards on screen, and each preview with its
  // card, address, whether it is paused and its time.
  const previews = (page) => page.evaluate(() => {
    const title = (card) => card.querySelector('.item-title').textContent;
    return {
      onScreen: [...document.querySelectorAll('#libraryGrid .video-item')].filter((card) => {
        const r = card.getBoundingClientRect();
        return r.bottom > 0 && r.top < innerHeight;
      }).map(title),
      videos: [...document.querySelectorAll('#libraryGrid video')].map((v) => ({
        card: title(v.closest('.video-item')), src: v.getAttribute('src'), paused: v.paused, time: v.currentTime,
      })),
    };
  });
  // Waits until the previews are those of the cards on screen, each playing (its time moves).
  async function playingOnScreen(page) {
    let last = await previews(page);
    return until(async () => {
      const now = await previews(page);
      const moved = (v) => !v.paused && last.videos.some((w) => w.card === v.card && w.time !== v.time);
      const ok = now.onScreen.length > 0 && JSON.stringify(now.videos.map((v) => v.card)) === JSON.stringify(now.onScreen) && now.videos.every(moved);
      last = now;
      return ok && now;
    }, 'the previews of the cards on screen, playing');
  }
  const stored = (clips, count) => Array.from({ length: count }, (_, i) => ({
    id: String(i), bvid: 'BV' + i, title: '视频' + String(i).padStart(4, '0'), qualityLabel: '720P 高清',
    filePath: `${clips.base}/clip/${i}.webm`, downloadTime: '2026-05-01 09:30', fileSize: '4.42 KB',
  }));

  it('of 1,000 videos, only the cards on screen hold and play theirs; scrolling hands them on', async () => {
    const clips = await startClipServer();
    const library = stored(clips, 1000);
    const { page, context } = await openDownloader(env, { desktop: false, clock: null, storage: { 'bili-downloaded': JSON.stringify(library) } });
    await page.waitForFunction(() => document.querySelectorAll('#libraryGrid .video-item').length === 1000);
    const top = await playingOnScreen(page);
    assert.ok(top.videos.length < 20, top.onScreen.join());
    for (const v of top.videos) assert.equal(v.src, library.find((item) => item.title === v.card).filePath);
    const fileOf = (title) => new URL(library.find((item) => item.title === title).filePath).pathname;
    assert.deepEqual(clips.asked().sort(), top.onScreen.map(fileOf).sort(), 'no other file was opened');

    await page.evaluate(() => {
      document.scrollingElement.scrollTop = document.scrollingElement.scrollHeight / 2;
    });
    const middle = await playingOnScreen(page);
    assert.ok(middle.onScreen.every((title) => title > '视频0300' && title < '视频0700'), middle.onScreen.join());
    assert.deepEqual(clips.asked().sort(), [...top.onScreen, ...middle.onScreen].map(fileOf).sort());
    // the cards scrolled past let their videos go
    assert.ok(!middle.videos.some((v) => top.onScreen.includes(v.card)));

    await page.mouse.move(640, 400);
    await page.mouse.wheel(0, -100000);
    await page.waitForFunction(() => document.scrollingElement.scrollTop === 0);
    assert.deepEqual((await playingOnScreen(page)).onScreen, top.onScreen);
    await context.close();
    await clips.close();
  });

  it('a video deleted or added leaves the previews beside it playing on', async () => {
    const clips = await startClipServer();
    const { page, dialogs, context } = await openDownloader(env, { desktop: false, storage: { 'bili-downloaded': JSON.stringify(stored(clips, 3)) } });
    await playingOnScreen(page);
    await page.evaluate(() => {
      window.marked = [...document.querySelectorAll('#libraryGrid video')];
    });
    await page.click('.video-item:nth-child(2) .delete');
    await toastShown(page, '已从列表中移除');
    assert.equal(dialogs.length, 1);
    const afterDelete = await playingOnScreen(page);
    assert.deepEqual(afterDelete.onScreen, ['视频0000', '视频0002']);
    assert.deepEqual(await page.evaluate(() => window.marked.map((v) => [v.isConnected, v.paused, v.hasAttribute('src')])),
      [[true, false, true], [false, true, false], [true, false, true]], 'the deleted card let its video go; the others are the same');

    // a simulated download joins the library at its head
    await parseSample(page);
    await page.selectOption('#qualitySelect', '64');
    await page.click('#addBtn');
    await page.clock.runFor(500 * 14 + 1500 + 400);
    await page.waitForFunction(() => document.querySelectorAll('#libraryGrid .video-item').length === 3);
    assert.deepEqual((await previews(page)).onScreen, ['示例视频标题', '视频0000', '视频0002']);
    const kept = () => page.evaluate(() => [window.marked[0], window.marked[2]].map((v) => ({ shown: v.isConnected && !v.paused, time: v.currentTime })));
    const before = await kept();
    assert.deepEqual(before.map((v) => v.shown), [true, true]);
    await until(async () => (await kept()).every((v, i) => v.shown && v.time !== before[i].time), 'the kept previews playing on');
    await context.close();
    await clips.close();
  });

  it('an empty folder and a failed scan show the empty library', async () => {
    for (const answer of [[], PageApi.reject('读取下载目录失败: 权限不足')]) {
      const { page, logs, context } = await openDownloader(env, { answers: { scan_downloaded_videos: answer } });
      assert.equal((await view(page)).libraryEmpty, '暂无已下载的视频');
      if (Array.isArray(answer)) assert.ok(!logs.some((l) => l.includes('扫描')));
      else assert.ok(logs.some((l) => l.includes('读取下载目录失败')));
      await context.close();
    }
  });

  it('sets a video as the wallpaper, and shows a failure', async () => {
    const { page, api, context } = await openDownloader(env, {
      answers: { scan_downloaded_videos: [downloadedVideo({ file_path: FILE })], set_bili_video_as_wallpaper: null },
    });
    await page.click('.set-wallpaper');
    await toastShown(page, '已设为壁纸！', 'success');
    assert.deepEqual(api.commands('set_bili_video_as_wallpaper').map((x) => x.args), [{ filePath: FILE, title: '星空延时摄影' }]);
    api.answer('set_bili_video_as_wallpaper', PageApi.reject('配置目录不可写'));
    await page.click('.set-wallpaper');
    await toastShown(page, '设置壁纸失败: 配置目录不可写', 'error');
    await context.close();
  });

  const MESSAGE = '确定要删除视频 "星空延时摄影" 吗？\n此操作将永久删除文件，无法恢复。';
  const deleteCases = [
    { name: 'accepted in the program\'s dialog', dialog: true, browser: null, deleted: true },
    { name: 'declined in the program\'s dialog', dialog: false, browser: null, deleted: false },
    { name: 'the dialog fails: the browser asks, accepted', dialog: PageApi.reject('dialog unavailable'), browser: true, deleted: true },
    { name: 'the dialog fails: the browser asks, declined', dialog: PageApi.reject('dialog unavailable'), browser: false, deleted: false },
  ];
  for (const c of deleteCases) {
    it(`deletes after confirmation: ${c.name}`, async () => {
      const { page, api, dialogs, context } = await openDownloader(env, {
        confirm: c.browser !== false,
        answers: {
          scan_downloaded_videos: [downloadedVideo({ file_path: FILE }), downloadedVideo({ title: '另一个', file_path: 'C:\\dl\\b.mp4' })],
          'dialog.message': c.dialog,
          delete_video_file: null,
        },
      });
      await page.click('.delete');
      await until(() => api.calls.some((x) => x.name === 'dialog.message'));
      assert.deepEqual(api.calls.find((x) => x.name === 'dialog.message').args, { message: MESSAGE, title: '确认', kind: 'warning', confirm: true });
      if (c.deleted) {
        await toastShown(page, '视频已删除', 'success');
        assert.deepEqual(api.commands('delete_video_file').map((x) => x.args), [{ filePath: FILE }]);
        assert.deepEqual((await view(page)).library.map((x) => x.title), ['另一个']);
      } else {
        await settle(page);
        assert.equal(api.commands('delete_video_file').length, 0);
        assert.equal((await view(page)).library.length, 2);
      }
      assert.deepEqual(dialogs.map((d) => d.message), c.browser === null ? [] : [MESSAGE]);
      await context.close();
    });
  }

  it('a failed delete keeps the card', async () => {
    const { page, context } = await openDownloader(env, {
      answers: { scan_downloaded_videos: [downloadedVideo({ file_path: FILE })], 'dialog.message': true, delete_video_file: PageApi.reject('删除文件失败: 文件不在下载目录中') },
    });
    await page.click('.delete');
    await toastShown(page, '删除文件失败: 文件不在下载目录中', 'error');
    assert.equal((await view(page)).library.length, 1);
    await context.close();
  });
});

describe('downloader: navigation and the browser', () => {
  it('inside the control page, back posts the text "goBack"; search opens the search page in the frame', async () => {
    const opened = await env.open('__fixtures__/host.html?src=/bili-downloader/index.html', {
      clock: NOW,
      answers: { check_bili_login: { logged_in: false }, scan_downloaded_videos: [], get_bili_download_tasks: [] },
    });
    const frame = await until(() => opened.page.frames().find((f) => f.parentFrame() && f.url().includes('/bili-downloader/')), 'the framed page');
    await until(() => frame.evaluate(() => !!document.querySelector('#libraryGrid .empty')), 'the framed page loaded');
    await frame.click('#backBtn');
    await until(async () => (await opened.page.evaluate(() => window.received)).length === 1);
    assert.deepEqual(await opened.page.evaluate(() => window.received), ['goBack']);
    await frame.click('#searchBtn');
    await until(() => opened.page.frames().some((f) => f.url().endsWith('/bili-search/index.html')), 'the search page');
    await opened.context.close();
  });

  it('in a browser: back opens the control page, login and wallpaper ask for the desktop', async () => {
    const { page, context } = await openDownloader(env, {
      desktop: false,
      storage: { 'bili-downloaded': JSON.stringify([{ id: '1', title: '存着的', qualityLabel: '720P 高清', filePath: '', downloadTime: '昨天', fileSize: '未知大小' }]) },
    });
    await page.click('#loginBtn');
    assert.deepEqual(await toast(page), { text: '请在桌面端使用此功能', kind: 'warning' });
    await page.click('.set-wallpaper');
    assert.deepEqual(await toast(page), { text: '请在桌面端使用此功能', kind: 'warning' });
    assert.equal(await page.evaluate(() => document.getElementById('loginChooser').classList.contains('show')), false);
    await page.click('#backBtn');
    await page.waitForURL(/\/control\/index\.html$/);
    await context.close();
  });

  it('in a browser: a simulated download ends in the stored library', async () => {
    const { page, dialogs, context } = await openDownloader(env, { desktop: false });
    await parseSample(page);
    assert.equal(await page.textContent('#videoTitle'), '示例视频标题');
    assert.deepEqual(options(await view(page)).filter((o) => !o.endsWith('[off]')), ['64 720P 高清', '32 480P 清晰']);
    await page.selectOption('#qualitySelect', '64');
    await page.click('#addBtn');
    await page.clock.runFor(500);
    assert.deepEqual((await view(page)).queue.map((e) => [e.status, e.progress]), [['下载中', '7%']]);
    await page.clock.runFor(500 * 13);
    assert.deepEqual((await view(page)).queue.map((e) => [e.status, e.progress]), [['合并中', '100%']]);
    await page.clock.runFor(1500 + 400);
    await page.waitForFunction(() => document.querySelectorAll('#libraryGrid .video-item').length === 1);
    const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('bili-downloaded')));
    assert.deepEqual(stored.map((x) => [x.bvid, x.title, x.qualityLabel, x.fileSize]), [['BV1ab411c7mZ', '示例视频标题', '720P 高清', '未知大小']]);
    // web mode removes from the list only, after the browser's confirmation
    await page.click('.delete');
    await toastShown(page, '已从列表中移除');
    assert.equal(dialogs.length, 1);
    assert.equal(await page.evaluate(() => localStorage.getItem('bili-downloaded')), '[]');
    await context.close();
  });
});

describe('tool pages: the text of a command failure', () => {
  it('a failure that already names its step shows one prefix; other failures get the page\'s', async () => {
    const { page, context } = await openDownloader(env);
    const cases = [
      // [the page's prefix, the command's failure, the toast]
      ['登录失败: ', '登录失败: 短信验证码错误', '登录失败: 短信验证码错误'],
      ['删除失败: ', '删除文件失败: No such file or directory', '删除文件失败: No such file or directory'],
      ['重新获取二维码失败: ', '获取二维码失败: 请求过于频繁', '获取二维码失败: 请求过于频繁'],
      ['设置壁纸失败: ', 'No such file or directory', '设置壁纸失败: No such file or directory'],
      ['解析失败: ', '请求失败: operation timed out', '解析失败: 请求失败: operation timed out'],
      ['登录失败: ', '获取验证码参数失败: 服务不可用', '登录失败: 获取验证码参数失败: 服务不可用'],
      // a failure thrown by the engine or a library has no words of the program's
      ['登录失败: ', { message: 'Failed to fetch' }, '登录失败'],
      ['解析失败: ', { name: 'TypeError', message: 'Cannot read properties of null (reading \'title\')' }, '解析失败'],
      ['删除失败: ', null, '删除失败'],
      ['解析失败: ', 'API错误: 稿件不可见', '解析失败: API错误: 稿件不可见'],
      ['搜索失败: ', '搜索请求失败: operation timed out', '搜索请求失败: operation timed out'],
      ['下载失败: ', '所有下载源都失败: HTTP 404', '下载失败: 所有下载源都失败: HTTP 404'],
      ['登录失败: ', '短信登录请求失败: reset', '登录失败: 短信登录请求失败: reset'],
    ];
    const shown = await page.evaluate((list) => list.map(([prefix, error]) => ToolPage.failureText(prefix, error)), cases);
    assert.deepEqual(shown, cases.map((c) => c[2]));
    await context.close();
  });
});

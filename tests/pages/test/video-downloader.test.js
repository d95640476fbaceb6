'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startEnv, until } = require('../support/browser');
const { PageApi } = require('../support/page-api');
const { toast, toastShown, settle, NOW } = require('../support/bili-downloader');

const PAGE = 'video-downloader/index.html';
let env;
before(async () => {
  env = await startEnv();
});
after(async () => {
  await env.close();
});

// GenericVideoInfo with the four format choices the native side always offers.
function genericInfo(overrides = {}) {
  return {
    url: 'https://www.youtube.com/watch?v=abc',
    title: '海边日落 4K',
    thumbnail: 'http://127.0.0.1:9/thumb.jpg',
    platform: 'YouTube',
    duration: '04:10',
    qualities: [
      { format_id: 'best', label: '最佳质量', resolution: '自动选择' },
      { format_id: 'best[height<=1080]', label: '1080P', resolution: '1920x1080' },
      { format_id: 'best[height<=720]', label: '720P', resolution: '1280x720' },
      { format_id: 'best[height<=480]', label: '480P', resolution: '854x480' },
    ],
    ...overrides,
  };
}

// GenericDownloadTask; the error status is written as the word "Error".
function genericTask(overrides = {}) {
  return {
    id: 'task_1', url: 'https://www.youtube.com/watch?v=abc', platform: 'YouTube', title: '海边日落 4K', thumbnail: null,
    progress: 0, status: 'Pending', speed: '', file_path: null, error: null, quality: 'best', ...overrides,
  };
}

async function openTool(answers, options = {}) {
  const opened = await env.open(PAGE, {
    clock: NOW,
    answers: { get_generic_download_tasks: [], ...answers },
    ...options,
  });
  if (options.desktop !== false) await until(() => opened.api.commands('get_generic_download_tasks').length >= 1, 'the first read of the tasks');
  await opened.page.waitForFunction(() => !document.querySelector('#toolTitle .spinner'));
  await settle(opened.page);
  return opened;
}

function toolBox(page) {
  return page.evaluate(() => ({
    state: document.getElementById('toolStatus').className.replace('section tool-status', '').trim(),
    title: document.getElementById('toolTitle').textContent,
    spinner: !!document.querySelector('#toolTitle .spinner'),
    text: document.getElementById('toolText').textContent,
    button: document.getElementById('toolDownloadBtn').hidden ? null : document.getElementById('toolDownloadBtn').textContent,
    buttonDisabled: document.getElementById('toolDownloadBtn').disabled,
    bar: document.getElementById('toolProgress').hidden ? null : document.getElementById('toolProgressFill').style.width,
    barText: document.getElementById('toolProgressText').textContent,
  }));
}

function tasks(page) {
  return page.evaluate(() =>
    Array.from(document.querySelectorAll('.task-item')).map((item) => ({
      title: item.querySelector('.task-title').textContent,
      meta: item.querySelector('.task-meta').textContent,
      buttons: Array.from(item.querySelectorAll('button')).map((b) => b.textContent),
      bar: item.querySelector('.bar-fill').style.width,
      colour: getComputedStyle(item.querySelector('.bar-fill')).backgroundColor,
      progress: item.querySelector('.task-progress').textContent,
      speed: item.querySelector('.task-speed').textContent,
      error: item.querySelector('.task-error') ? item.querySelector('.task-error').textContent : null,
      sweeping: item.querySelector('.bar-fill').classList.contains('indeterminate'),
    })),
  );
}

describe('generic downloader: the tool', () => {
  it('a missing tool, or an installed one that may not run, is offered for download and parsing is refused without it', async () => {
    const refusal = '已安装的 yt-dlp 未通过检查（文件可被其他用户修改），为安全起见不会运行它';
    const cases = [
      { error: 'yt-dlp 未找到', title: '❌ 未找到视频下载工具', text: '首次使用需要下载 yt-dlp（约 10MB），请点击下方按钮下载' },
      { error: refusal, title: '❌ 视频下载工具需要重新下载', text: refusal + '，请点击下方按钮重新下载' },
    ];
    for (const { error, title, text } of cases) {
      const { page, api, context } = await openTool({ check_ytdlp_exists: PageApi.reject(error), download_ytdlp: '2025.01.15' });
      assert.deepEqual(await toolBox(page), {
        state: 'error',
        title,
        spinner: false,
        text,
        button: '下载视频下载工具 (约 10MB)',
        buttonDisabled: false,
        bar: null,
        barText: '准备下载...',
      }, error);
      await page.fill('#urlInput', 'https://www.youtube.com/watch?v=abc');
      await page.click('#parseBtn');
      assert.deepEqual(await toast(page), { text: '请先安装 yt-dlp', kind: 'error' });
      assert.equal(api.commands('parse_generic_video').length, 0);
      await page.click('#toolDownloadBtn');
      await toastShown(page, 'yt-dlp 下载成功！', 'success');
      const box = await toolBox(page);
      assert.deepEqual([box.state, box.title, box.text], ['ready', '✅ yt-dlp 已就绪', '版本: 2025.01.15，支持 1000+ 视频网站'], error);
      await context.close();
    }
  });

  it('fetches the tool with its progress events; a failure can be tried again', async () => {
    let finish;
    const { page, api, context } = await openTool({
      check_ytdlp_exists: PageApi.reject('yt-dlp 未找到'),
      download_ytdlp: () => new Promise((resolve) => {
        finish = resolve;
      }),
    });
    await page.click('#toolDownloadBtn');
    await until(() => api.commands('download_ytdlp').length === 1);
    assert.deepEqual(await toolBox(page), {
      state: 'checking', title: '正在下载 yt-dlp...', spinner: true, text: '正在下载视频下载工具，请稍候...',
      button: null, buttonDisabled: true, bar: '0%', barText: '准备下载...',
    });
    await api.emit('ytdlp-download-progress', { progress: 0, message: '准备下载...' });
    assert.equal((await toolBox(page)).title, '正在下载 yt-dlp...');
    await api.emit('ytdlp-download-progress', { progress: 50, message: '已下载: 5.0 / 10.0 MB (1.2 MB/s)' });
    let box = await toolBox(page);
    assert.deepEqual([box.title, box.spinner, box.bar, box.barText], ['正在自动下载 yt-dlp...', true, '50%', '已下载: 5.0 / 10.0 MB (1.2 MB/s)']);
    await page.evaluate(() => {
      document.getElementById('toolTitle').lastChild.marked = true;
    });
    await api.emit('ytdlp-download-progress', { progress: 80, message: '<b>已下载</b>' });
    box = await toolBox(page);
    assert.equal(await page.evaluate(() => document.getElementById('toolTitle').lastChild.marked), true, 'the title is set once');
    assert.deepEqual([box.bar, box.barText], ['80%', '<b>已下载</b>']);
    finish(PageApi.reject('所有下载源都失败: HTTP 404'));
    await toastShown(page, '下载失败: 所有下载源都失败: HTTP 404', 'error');
    assert.deepEqual(await toolBox(page), {
      state: 'error', title: '❌ 下载失败', spinner: false, text: '下载失败: 所有下载源都失败: HTTP 404，请重试',
      button: '下载视频下载工具 (约 10MB)', buttonDisabled: false, bar: null, barText: '<b>已下载</b>',
    });
    api.answer('download_ytdlp', '2025.01.15');
    await page.click('#toolDownloadBtn');
    await toastShown(page, 'yt-dlp 下载成功！', 'success');
    box = await toolBox(page);
    assert.deepEqual([box.state, box.title, box.text, box.button, box.bar], ['ready', '✅ yt-dlp 已就绪', '版本: 2025.01.15，支持 1000+ 视频网站', null, null]);
    assert.equal(await page.evaluate(() => document.getElementById('toolProgressFill').style.width), '100%');
    await context.close();
  });

  it('in a browser it only says it needs the program', async () => {
    const { page, context } = await openTool({}, { desktop: false });
    const box = await toolBox(page);
    assert.deepEqual([box.title, box.text, box.button], ['桌面端功能', '请在 Velmora 桌面版中使用此功能', null]);
    await page.fill('#urlInput', 'https://www.youtube.com/watch?v=abc');
    await page.click('#parseBtn');
    assert.deepEqual(await toast(page), { text: '请先安装 yt-dlp', kind: 'error' });
    assert.equal(await page.textContent('#taskList'), '暂无下载任务');
    await page.click('#backBtn');
    await page.waitForURL(/\/control\/index\.html$/);
    await context.close();
  });
});

describe('generic downloader: parsing and starting', () => {
  it('sends featured-feed Douyin addresses as the video page, everything else unchanged', async () => {
    const { page, api, context } = await openTool({ check_ytdlp_exists: '2025.01.15', parse_generic_video: PageApi.reject('不支持') });
    const cases = [
      ['https://www.douyin.com/jingxuan?modal_id=7312345678901234567', 'https://www.douyin.com/video/7312345678901234567'],
      ['https://www.douyin.com/jingxuan?a=1&modal_id=42&b=2', 'https://www.douyin.com/video/42'],
      ['https://douyin.com/jingxuan/search?modal_id=9001', 'https://www.douyin.com/video/9001'],
      ['https://v.douyin.com/iRNBho6u/', 'https://v.douyin.com/iRNBho6u/'],
      ['https://www.douyin.com/video/7312345678901234567', 'https://www.douyin.com/video/7312345678901234567'],
      ['https://www.douyin.com/jingxuan?modal_id=12ab', 'https://www.douyin.com/jingxuan?modal_id=12ab'],
      ['https://www.douyin.com/jingxuan', 'https://www.douyin.com/jingxuan'],
      ['https://www.douyin.com.example.net/jingxuan?modal_id=1', 'https://www.douyin.com.example.net/jingxuan?modal_id=1'],
      ['https://example.net/jingxuan?modal_id=1', 'https://example.net/jingxuan?modal_id=1'],
      ['  https://www.youtube.com/watch?v=abc  ', 'https://www.youtube.com/watch?v=abc'],
      ['not an address', 'not an address'],
    ];
    for (const [typed] of cases) {
      const before = api.commands('parse_generic_video').length;
      await page.fill('#urlInput', typed);
      await page.click('#parseBtn');
      await until(() => api.commands('parse_generic_video').length === before + 1);
      await page.waitForFunction(() => !document.getElementById('parseBtn').disabled);
    }
    assert.deepEqual(api.commands('parse_generic_video').map((c) => c.args.url), cases.map((c) => c[1]));
    await context.close();
  });

  it('shows the parsed video, lets a format be chosen and starts the task', async () => {
    const { page, api, context } = await openTool({
      check_ytdlp_exists: '2025.01.15',
      parse_generic_video: genericInfo({ title: '<img src=x onerror="window.hacked=1">日落' }),
      start_generic_download: null,
    });
    await page.fill('#urlInput', '');
    await page.click('#parseBtn');
    assert.deepEqual(await toast(page), { text: '请输入视频链接', kind: 'error' });
    await page.fill('#urlInput', 'https://www.youtube.com/watch?v=abc');
    await page.click('#parseBtn');
    await toastShown(page, '视频解析成功', 'success');
    const card = await page.evaluate(() => ({
      title: document.getElementById('videoTitle').textContent,
      platform: document.getElementById('videoPlatform').textContent,
      duration: document.getElementById('videoDuration').textContent,
      thumb: document.getElementById('videoThumb').hidden ? null : document.getElementById('videoThumb').getAttribute('src'),
      formats: Array.from(document.querySelectorAll('.format-option')).map((b) => [b.textContent, b.classList.contains('active')]),
    }));
    assert.deepEqual(card, {
      title: '<img src=x onerror="window.hacked=1">日落',
      platform: 'YouTube',
      duration: '时长: 04:10',
      thumb: 'http://127.0.0.1:9/thumb.jpg',
      formats: [['最佳质量', true], ['1080P', false], ['720P', false], ['480P', false]],
    });
    await page.click('.format-option:nth-child(3)');
    assert.deepEqual(await page.evaluate(() => Array.from(document.querySelectorAll('.format-option.active')).map((b) => b.textContent)), ['720P']);
    const reads = api.commands('get_generic_download_tasks').length;
    await page.click('#startBtn');
    await toastShown(page, '下载任务已创建', 'success');
    assert.deepEqual(api.commands('start_generic_download').map((c) => c.args), [
      { taskId: 'task_' + (NOW.getTime() + 10000), url: 'https://www.youtube.com/watch?v=abc', platform: 'YouTube', formatId: 'best[height<=720]' },
    ]);
    await until(() => api.commands('get_generic_download_tasks').length === reads + 1, 'a refresh after the start');
    assert.equal(await page.inputValue('#urlInput'), '');
    assert.equal(await page.isVisible('#videoCard'), false);
    assert.equal(await page.evaluate(() => window.hacked), undefined);

    // a video without duration and thumbnail; a failed start keeps the card
    api.answer('parse_generic_video', genericInfo({ duration: null, thumbnail: null }));
    api.answer('start_generic_download', PageApi.reject('任务表已满'));
    await page.fill('#urlInput', 'https://vimeo.com/1');
    await page.click('#parseBtn');
    await toastShown(page, '视频解析成功', 'success');
    assert.equal(await page.textContent('#videoDuration'), '');
    assert.equal(await page.isVisible('#videoThumb'), false);
    await page.click('#startBtn');
    await toastShown(page, '创建下载任务失败: 任务表已满', 'error');
    assert.deepEqual(await page.evaluate(() => [document.getElementById('startBtn').textContent, document.getElementById('startBtn').disabled]), ['开始下载', false]);
    assert.equal(await page.isVisible('#videoCard'), true);
    assert.equal(api.commands('start_generic_download')[1].args.taskId, 'task_' + (NOW.getTime() + 10001), 'ids never repeat');

    // A read that fails, the tool's time limit among its reasons, gives the button back.
    let answerParse;
    api.answer('parse_generic_video', () => new Promise((resolve, reject) => {
      answerParse = reject;
    }));
    await page.click('#parseBtn');
    await until(() => answerParse, 'the read under way');
    assert.deepEqual(await page.evaluate(() => [document.getElementById('parseBtn').textContent, document.getElementById('parseBtn').disabled]), ['解析中...', true]);
    answerParse('读取视频信息超时，请稍后重试。');
    await toastShown(page, '解析失败: 读取视频信息超时，请稍后重试。', 'error');
    assert.deepEqual(await page.evaluate(() => [document.getElementById('parseBtn').textContent, document.getElementById('parseBtn').disabled]), ['解析视频', false]);
    api.answer('parse_generic_video', PageApi.reject('不支持的链接格式。请检查链接是否正确，或该网站需要登录才能访问。'));
    await page.click('#parseBtn');
    await toastShown(page, '解析失败: 不支持的链接格式。请检查链接是否正确，或该网站需要登录才能访问。', 'error');
    assert.equal(await page.textContent('#parseBtn'), '解析视频');
    await context.close();
  });
});

describe('generic downloader: the task list', () => {
  it('shows each status with its buttons, bar and one decimal of progress', async () => {
    const { page, context } = await openTool({
      check_ytdlp_exists: '2025.01.15',
      get_generic_download_tasks: [
        genericTask({ id: 'p', status: 'Pending' }),
        genericTask({ id: 'r', status: 'Parsing', title: '' }),
        genericTask({ id: 'd', status: 'Downloading', progress: 45.25, speed: '2.50MiB/s' }),
        genericTask({ id: 'c', status: 'Completed', progress: 100, speed: '完成' }),
        // stopped tasks keep the last speed in the table; it is not shown
        genericTask({ id: 'e', status: 'Error', error: '下载失败: 视频不存在（404）。请检查链接是否正确。', progress: 12, speed: '1.20MiB/s' }),
        genericTask({ id: 'o', status: { Error: '下载失败' } }),
        genericTask({ id: 'x', status: 'Cancelled', progress: 30, speed: '2.00MiB/s' }),
        genericTask({ id: 'm', status: 'Processing', progress: 99, title: '<b>处理</b>' }),
        genericTask({ id: 'u', status: 'Error', error: '<i>下载失败</i>', progress: -1, speed: '1.91MiB 190.12KiB/s' }),
      ],
    });
    const shown = await tasks(page);
    assert.deepEqual(
      shown.map((t) => [t.title, t.meta, t.buttons, t.bar, t.progress, t.speed, t.error]),
      [
        // a task that runs can be stopped in every state, not only while it downloads
        ['海边日落 4K', 'YouTube · 等待中', ['取消'], '0%', '0.0%', '', null],
        ['未知视频', 'YouTube · 解析中', ['取消'], '0%', '0.0%', '', null],
        ['海边日落 4K', 'YouTube · 下载中', ['取消'], '45.25%', '45.3%', '2.50MiB/s', null],
        ['海边日落 4K', 'YouTube · 已完成', ['删除'], '100%', '100.0%', '完成', null],
        // a failed task says why, as the tool's error was turned into words
        ['海边日落 4K', 'YouTube · 失败', ['删除'], '12%', '12.0%', '', '下载失败: 视频不存在（404）。请检查链接是否正确。'],
        ['海边日落 4K', 'YouTube · 失败', ['删除'], '0%', '0.0%', '', '下载失败'],
        // a cancelled task can be taken off the list like every task that has ended
        ['海边日落 4K', 'YouTube · Cancelled', ['删除'], '30%', '30.0%', '', null],
        ['<b>处理</b>', 'YouTube · Processing', ['取消'], '99%', '99.0%', '', null],
        // a stopped download of unknown length has nothing left to show but its end
        ['海边日落 4K', 'YouTube · 失败', ['删除'], '0%', '', '', '<i>下载失败</i>'],
      ],
    );
    assert.ok(shown.every((t) => !t.sweeping));
    assert.equal(shown[4].colour, 'rgb(255, 118, 117)');
    assert.equal(shown[5].colour, 'rgb(255, 118, 117)');
    assert.notEqual(shown[3].colour, shown[2].colour);
    await context.close();
  });

  // The tool prints "1.91MiB at 190.12KiB/s" and no percentage: the native side keeps the
  // size and the speed in the speed text with a progress of -1.
  it('shows a download of unknown length by its size and speed on a sweeping bar', async () => {
    const { page, api, context } = await openTool({
      check_ytdlp_exists: '2025.01.15',
      get_generic_download_tasks: [genericTask({ id: 'u', status: 'Downloading', progress: -1, speed: '1.91MiB 190.12KiB/s' })],
    });
    let [shown] = await tasks(page);
    assert.deepEqual([shown.meta, shown.buttons, shown.progress, shown.speed, shown.sweeping], ['YouTube · 下载中', ['取消'], '1.91MiB 190.12KiB/s', '', true]);
    const look = await page.evaluate(() => {
      const fill = document.querySelector('.task-item .bar-fill');
      const style = getComputedStyle(fill);
      return { name: style.animationName, count: style.animationIterationCount, width: fill.getBoundingClientRect().width / fill.parentElement.getBoundingClientRect().width };
    });
    assert.equal(look.name, 'sweep');
    assert.equal(look.count, 'infinite');
    assert.ok(look.width > 0.2 && look.width < 0.4, 'a stripe, not a full or empty bar: ' + look.width);
    // The next reading goes on with the size so far.
    api.answer('get_generic_download_tasks', [genericTask({ id: 'u', status: 'Downloading', progress: -1, speed: '2.50MiB 201.00KiB/s' })]);
    await page.click('#refreshBtn');
    await page.waitForFunction(() => document.querySelector('.task-progress').textContent === '2.50MiB 201.00KiB/s');
    [shown] = await tasks(page);
    assert.equal(shown.sweeping, true);
    await context.close();
  });

  it('cancels and removes tasks, showing failures', async () => {
    const { page, api, context } = await openTool({
      check_ytdlp_exists: '2025.01.15',
      get_generic_download_tasks: [genericTask({ id: 'd', status: 'Downloading', progress: 5 }), genericTask({ id: 'c', status: 'Completed', progress: 100 })],
      cancel_generic_download: PageApi.reject('任务不存在'),
      remove_generic_task: null,
    });
    await page.waitForSelector('.task-cancel');
    await page.click('.task-cancel');
    await toastShown(page, '取消失败: 任务不存在', 'error');
    api.answer('cancel_generic_download', null);
    const reads = api.commands('get_generic_download_tasks').length;
    await page.click('.task-cancel');
    await toastShown(page, '任务已取消', 'success');
    await until(() => api.commands('get_generic_download_tasks').length === reads + 1);
    await page.click('.task-remove');
    await toastShown(page, '任务已删除', 'success');
    await until(() => api.commands('get_generic_download_tasks').length === reads + 2);
    assert.deepEqual(api.commands('cancel_generic_download').map((c) => c.args), [{ taskId: 'd' }, { taskId: 'd' }]);
    assert.deepEqual(api.commands('remove_generic_task').map((c) => c.args), [{ taskId: 'c' }]);
    api.answer('remove_generic_task', PageApi.reject('io'));
    await page.click('.task-remove');
    await toastShown(page, '删除失败: io', 'error');
    await context.close();
  });

  it('stops a task in every state in which it runs', async () => {
    const RUNNING = ['Pending', 'Parsing', 'Downloading', 'Processing'];
    const { page, api, context } = await openTool({
      check_ytdlp_exists: '2025.01.15',
      get_generic_download_tasks: RUNNING.map((status) => genericTask({ id: status, status, title: status })),
      cancel_generic_download: null,
    });
    for (const status of RUNNING) {
      await page.click(`.task-item[data-id="${status}"] .task-cancel`);
      await toastShown(page, '任务已取消', 'success');
    }
    assert.deepEqual(api.commands('cancel_generic_download').map((c) => c.args.taskId), RUNNING);
    // What the native side then lists: cancelled tasks, each to be taken off the list.
    api.answer('get_generic_download_tasks', RUNNING.map((status) => genericTask({ id: status, status: 'Cancelled', title: status })));
    await page.click('#refreshBtn');
    await page.waitForFunction(() => [...document.querySelectorAll('.task-meta')].every((m) => m.textContent.endsWith('Cancelled')));
    assert.deepEqual((await tasks(page)).map((t) => t.buttons), RUNNING.map(() => ['删除']));
    await context.close();
  });

  // A stalled tool prints nothing, so no event comes: the 2 s reading brings what the native
  // side writes into the speed then, and the page keeps no figure of its own.
  it('shows the speed as the table holds it, a stall\'s text in place of the last figure', async () => {
    const { page, api, context } = await openTool({
      check_ytdlp_exists: '2025.01.15',
      get_generic_download_tasks: [genericTask({ id: 'd', status: 'Downloading', progress: 40, speed: '2.50MiB/s' })],
    });
    const shown = async () => (await tasks(page)).map((t) => [t.progress, t.speed, t.buttons]);
    assert.deepEqual(await shown(), [['40.0%', '2.50MiB/s', ['取消']]]);
    for (const [speed, progress] of [['等待数据...', 40], ['', 40], ['1.20MiB/s', 41], ['等待数据...', -1]]) {
      api.answer('get_generic_download_tasks', [genericTask({ id: 'd', status: 'Downloading', progress, speed })]);
      const reads = api.commands('get_generic_download_tasks').length;
      await page.clock.runFor(2000);
      await until(() => api.commands('get_generic_download_tasks').length > reads, 'the next reading');
      await settle(page);
      // Of unknown length, the speed text stands in place of the percentage.
      assert.deepEqual(await shown(), [progress < 0 ? [speed, '', ['取消']] : [progress.toFixed(1) + '%', speed, ['取消']]], speed);
    }
    await context.close();
  });

  // The list is read again on every progress line: a click whose press and release fall
  // on either side of such a reading still reaches its button.
  it('a click goes through while the list is read again between its press and release', async () => {
    const { page, api, context } = await openTool({
      check_ytdlp_exists: '2025.01.15',
      get_generic_download_tasks: [genericTask({ id: 'd', status: 'Downloading', progress: 5, speed: '1.00MiB/s' })],
      cancel_generic_download: null,
    });
    await page.waitForSelector('.task-cancel');
    const button = page.locator('.task-cancel');
    await button.scrollIntoViewIfNeeded();
    const box = await button.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    api.answer('get_generic_download_tasks', [genericTask({ id: 'd', status: 'Downloading', progress: 6, speed: '1.10MiB/s' })]);
    await api.emit('generic-download-progress', ['d', '[download]   6.0% of 10.00MiB at 1.10MiB/s ETA 00:09']);
    await page.clock.runFor(200); // progress is read at most every 200 ms
    await page.waitForFunction(() => document.querySelector('.task-progress').textContent === '6.0%');
    await page.mouse.up();
    await toastShown(page, '任务已取消', 'success');
    assert.deepEqual(api.commands('cancel_generic_download').map((c) => c.args), [{ taskId: 'd' }]);
    await context.close();
  });

  it('refreshes every 2 s and on events, with one read in flight and one behind it', async () => {
    let release;
    const { page, api, context } = await openTool({ check_ytdlp_exists: '2025.01.15' });
    const reads = () => api.commands('get_generic_download_tasks').length;
    assert.equal(reads(), 1);
    await page.clock.runFor(1999);
    assert.equal(reads(), 1);
    await page.clock.runFor(1);
    await until(() => reads() === 2);
    api.answer('get_generic_download_tasks', () => new Promise((resolve) => {
      release = resolve;
    }));
    await page.click('#refreshBtn');
    await until(() => reads() === 3);
    for (let i = 0; i < 25; i++) await api.emit('generic-download-progress', ['task_1', `[download]  ${i}.0% of 10.00MiB at 1.00MiB/s ETA 00:09`]);
    await page.clock.runFor(4000);
    await settle(page);
    assert.equal(reads(), 3, 'nothing more while a read is in flight');
    api.answer('get_generic_download_tasks', [genericTask({ status: 'Downloading', progress: 24 })]);
    release([genericTask({ status: 'Downloading', progress: 3 })]);
    await until(() => reads() === 4, 'the one read waiting behind');
    await page.waitForFunction(() => document.querySelector('.task-progress') && document.querySelector('.task-progress').textContent === '24.0%');
    await settle(page);
    assert.equal(reads(), 4);
    await api.emit('generic-download-completed', 'task_1');
    await toastShown(page, '下载完成！', 'success');
    await until(() => reads() === 5);
    await context.close();
  });

  // A fast server has the tool print a hundred progress lines a second: the page reads the
  // list for the first line after a pause at once, then at most every 200 ms, and always
  // after the last line, so the bar and the speed move at any pace and end where the task is.
  it('reads the list for progress at once after a pause, then at most every 200 ms, the last line always', async () => {
    const { page, api, context } = await openTool({ check_ytdlp_exists: '2025.01.15' });
    const reads = () => api.commands('get_generic_download_tasks').length;
    const shown = () => page.evaluate(() => [document.querySelector('.task-progress').textContent, document.querySelector('.task-speed').textContent]);
    const line = (p) => api.emit('generic-download-progress', ['task_1', `[download]  ${p}.0% of 1.00GiB at 400.00MiB/s ETA 00:02`]);
    assert.equal(reads(), 1);
    await page.clock.runFor(300);

    api.answer('get_generic_download_tasks', [genericTask({ status: 'Downloading', progress: 1, speed: '400.00MiB/s' })]);
    await line(1);
    await until(() => reads() === 2, 'the read of the first line');
    await page.waitForFunction(() => document.querySelector('.task-progress') && document.querySelector('.task-progress').textContent === '1.0%');
    api.answer('get_generic_download_tasks', [genericTask({ status: 'Downloading', progress: 30, speed: '410.00MiB/s' })]);
    for (let p = 2; p <= 30; p++) await line(p);
    await page.clock.runFor(199);
    await settle(page);
    assert.equal(reads(), 2, 'no read within 200 ms of the last');
    await page.clock.runFor(1);
    await until(() => reads() === 3, 'the read after the burst');
    await page.waitForFunction(() => document.querySelector('.task-progress').textContent === '30.0%');
    assert.deepEqual(await shown(), ['30.0%', '410.00MiB/s']);

    // A slow server: a line a second, each read at once.
    await page.clock.runFor(1000);
    api.answer('get_generic_download_tasks', [genericTask({ status: 'Downloading', progress: 31, speed: '10.00KiB/s' })]);
    await line(31);
    await until(() => reads() === 4, 'the read of a line after a pause');
    await page.waitForFunction(() => document.querySelector('.task-progress').textContent === '31.0%');
    assert.deepEqual(await shown(), ['31.0%', '10.00KiB/s']);
    await context.close();
  });

  it('drawn in software, a bar moves to its new figure in 100 ms steps and holds still between them', async () => {
    const { page, api, context } = await openTool({
      check_ytdlp_exists: '2025.01.15',
      get_generic_download_tasks: [genericTask({ status: 'Downloading', progress: 10 })],
    });
    assert.equal(await page.evaluate(() => FramePace.drawnInSoftware()), true, 'this browser draws without a GPU');
    // The bar's drawn width in per cent of its track, and its transitions' states.
    const bar = () => page.evaluate(() => {
      const fill = document.querySelector('.task-item .bar-fill');
      return {
        width: Math.round((fill.getBoundingClientRect().width / fill.parentElement.getBoundingClientRect().width) * 100),
        moving: fill.getAnimations().map((a) => a.playState),
      };
    });
    await page.clock.runFor(1000);
    assert.deepEqual(await bar(), { width: 10, moving: [] });
    api.answer('get_generic_download_tasks', [genericTask({ status: 'Downloading', progress: 90 })]);
    await api.emit('generic-download-progress', ['task_1', '[download]  90.0% of 1.00GiB at 1.00MiB/s ETA 00:02']);
    await page.waitForFunction(() => document.querySelector('.task-progress').textContent === '90.0%');
    const held = await bar();
    assert.deepEqual(held.moving, ['paused'], 'the transition is held');
    // Steps land on the page clock's 100 ms beat: to the next one, then one step on.
    await page.clock.runFor(100);
    const first = await bar();
    await page.clock.runFor(99);
    assert.deepEqual(await bar(), first, 'nothing moves between steps');
    await page.clock.runFor(1);
    const second = await bar();
    assert.ok(first.width >= 10 && second.width > first.width && second.width < 90, `${first.width} then ${second.width}`);
    // The 0.3 s transition has ended by its third step at the latest.
    await page.clock.runFor(300);
    assert.deepEqual(await bar(), { width: 90, moving: [] });
    await context.close();
  });

  it('inside the control page, back posts {action: "goBack"}', async () => {
    const opened = await env.open('__fixtures__/host.html?src=/video-downloader/index.html', {
      clock: NOW,
      answers: { check_ytdlp_exists: '2025.01.15', get_generic_download_tasks: [] },
    });
    const frame = await until(() => opened.page.frames().find((f) => f.parentFrame() && f.url().includes('/video-downloader/')), 'the framed page');
    await until(() => frame.evaluate(() => !!document.querySelector('.tool-status.ready')), 'the framed page loaded');
    await frame.click('#backBtn');
    await until(async () => (await opened.page.evaluate(() => window.received)).length === 1);
    assert.deepEqual(await opened.page.evaluate(() => window.received), [{ action: 'goBack' }]);
    await opened.context.close();
  });
});

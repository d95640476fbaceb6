'use strict';
// The generic downloader page in the real program with Debian's yt-dlp, against a site on
// 127.0.0.1: a body of unknown length on its sweeping bar, a download that fails with the
// tool's reason, a cancel that leaves no partial file, and the removal of the ended tasks.
// The tool runs with the program's home, cache and configuration and no proxy.

const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { startHeldSite } = require('../../lib/held-site');
const { until: waitUntil } = require('../../lib/until');

// A loaded machine makes every round trip slow: waits are generous, none is a sleep.
const until = (cond, what, timeout = 120000) => waitUntil(cond, what, timeout);
const wait = (surface, expression) => surface.waitFor(expression, { timeout: 120000 });

const BODY = crypto.randomBytes(600 * 1024);

function startSite() {
  return startHeldSite({
    '/media/clip.mp4': { body: BODY },
    '/media/stream.mp4': { body: BODY, length: false },
    '/pages/broken.html': { html: '<html><head><title>Broken</title></head><body><video src="/missing.mp4"></video></body></html>' },
  });
}

// The task list as the user reads it.
function tasks(page) {
  return page.evaluate(() => Array.from(document.querySelectorAll('.task-item')).map((item) => ({
    id: item.dataset.id,
    title: item.querySelector('.task-title').textContent,
    meta: item.querySelector('.task-meta').textContent,
    error: item.querySelector('.task-error') ? item.querySelector('.task-error').textContent : null,
    buttons: Array.from(item.querySelectorAll('button')).map((b) => b.textContent),
    progress: item.querySelector('.task-progress').textContent,
    speed: item.querySelector('.task-speed').textContent,
    sweeping: item.querySelector('.bar-fill').classList.contains('indeterminate'),
  })));
}

async function taskTitled(page, title, wanted, what) {
  return until(async () => {
    const found = (await tasks(page)).find((t) => t.title === title);
    return found && wanted(found) ? found : null;
  }, what);
}

async function parse(page, url, title) {
  await page.evaluate((u) => {
    document.getElementById('urlInput').value = u;
  }, url);
  await page.click('#parseBtn');
  await wait(page, `!document.getElementById('videoCard').hidden && document.getElementById('videoTitle').textContent === ${JSON.stringify(title)}`);
}

async function start(page) {
  await page.click('#startBtn');
  await wait(page, 'document.getElementById("videoCard").hidden');
}

test('the generic downloader runs the real tool: unknown length, a failure with its reason, a cancel, removals', async () => {
  const site = await startSite();
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-generic-'));
  const app = await launch({
    home,
    env: {
      PATH: '/usr/bin:/bin',
      XDG_CACHE_HOME: path.join(home, '.cache'),
      http_proxy: undefined, https_proxy: undefined, HTTP_PROXY: undefined, HTTPS_PROXY: undefined, all_proxy: undefined, ALL_PROXY: undefined,
    },
  });
  const downloads = path.join(home, '.config', 'Velmora', 'downloads');
  try {
    const control = await app.page('velmora://localhost/control/index.html');
    await wait(control, 'document.readyState === "complete"');
    await control.evaluate(() => window.__VELMORA__.core.invoke('open_control_window'));
    await control.evaluate(() => {
      location.href = '/video-downloader/index.html';
    });
    const page = await app.page('velmora://localhost/video-downloader/index.html');
    await wait(page, 'document.querySelector(".tool-status.ready") !== null');
    assert.match(await page.text('#toolText'), /^版本: \d{4}\.\d{2}\.\d{2}，支持 1000\+ 视频网站$/);

    // A body without a length: the size so far and the speed, on a bar that sweeps.
    await parse(page, site.base + '/media/stream.mp4', 'stream');
    site.hold();
    await start(page);
    const running = await taskTitled(page, 'stream', (t) => t.sweeping && /\/s$/.test(t.progress), 'the size and the speed');
    assert.match(running.progress, /^[\d.]+KiB [\d.]+[KMG]?i?B\/s$/);
    assert.equal(running.meta, 'generic · 下载中');
    assert.deepEqual(running.buttons, ['取消']);
    // The engine moves the stripe.
    const placed = () => page.evaluate(() => getComputedStyle(document.querySelector('.task-item .bar-fill.indeterminate')).transform);
    const first = await placed();
    await until(async () => (await placed()) !== first, 'the stripe moving');
    site.release();
    const finished = await taskTitled(page, 'stream', (t) => t.meta.endsWith('已完成'), 'the download completed');
    assert.equal(finished.progress, '100.0%');
    assert.deepEqual(finished.buttons, ['删除']);
    assert.deepEqual(fs.readFileSync(path.join(downloads, 'stream.mp4')), BODY);

    // The page reads, its video answers 404: the task says why it failed.
    await parse(page, site.base + '/pages/broken.html', 'Broken (1)');
    await start(page);
    const failed = await taskTitled(page, 'Broken (1)', (t) => t.meta.endsWith('失败'), 'the failure');
    assert.equal(failed.error, '下载失败: 视频不存在（404）。请检查链接是否正确。');
    assert.deepEqual(failed.buttons, ['删除']);

    // A cancel half-way: nothing of the file stays, and the task can be taken off the list.
    await parse(page, site.base + '/media/clip.mp4', 'clip');
    site.hold();
    await start(page);
    const half = await taskTitled(page, 'clip', (t) => t.buttons[0] === '取消' && parseFloat(t.progress) > 0, 'the download under way');
    assert.ok(fs.existsSync(path.join(downloads, '.yt-dlp-partial', '1', 'video.mp4.part')), 'the tool writes its partial file');
    await page.click(`.task-item[data-id="${half.id}"] .task-cancel`);
    const cancelled = await taskTitled(page, 'clip', (t) => t.meta.endsWith('Cancelled'), 'the cancel');
    assert.deepEqual(cancelled.buttons, ['删除']);
    await until(() => !fs.existsSync(path.join(downloads, '.yt-dlp-partial')), 'the partial file removed');
    site.release();
    for (const title of ['clip', 'Broken (1)']) {
      const ended = (await tasks(page)).find((t) => t.title === title);
      await page.click(`.task-item[data-id="${ended.id}"] .task-remove`);
      await until(async () => !(await tasks(page)).some((t) => t.title === title), 'the removal of ' + title);
    }
    assert.deepEqual((await tasks(page)).map((t) => t.title), ['stream']);
    assert.deepEqual(fs.readdirSync(downloads), ['stream.mp4']);
  } finally {
    await app.stop();
    await site.close();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

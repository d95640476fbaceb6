'use strict';
// The generic downloader page in the real program with Debian's yt-dlp, against a site on
// 127.0.0.1: a body of unknown length on its sweeping bar, a download that fails with the
// tool's reason, a cancel that leaves no partial file, and the removal of the ended tasks;
// every output line reaching each page that listens, in the control window and in a frame
// of the wallpaper window, and the wallpaper page hearing its new configuration.
// The tool runs with the program's home, cache and configuration and no proxy. Then with a
// tool that hangs, which only a stand-in can be made to do: the page stops a task whose tool
// hangs while it reads the title, and one whose download stalls, showing the stall as the
// native side reports it.

const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { openDownloader } = require('../../lib/downloader-page');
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

// The program with Debian's yt-dlp, run with the home's cache and no proxy.
function launchWithTool(home) {
  return launch({
    home,
    env: {
      PATH: '/usr/bin:/bin',
      XDG_CACHE_HOME: path.join(home, '.cache'),
      http_proxy: undefined, https_proxy: undefined, HTTP_PROXY: undefined, HTTPS_PROXY: undefined, all_proxy: undefined, ALL_PROXY: undefined,
    },
  });
}

test('the generic downloader runs the real tool: unknown length, a failure with its reason, a cancel, removals', async () => {
  const site = await startSite();
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-generic-'));
  const app = await launchWithTool(home);
  const downloads = path.join(home, '.config', 'Velmora', 'downloads');
  try {
    const page = await openDownloader(app, { ready: true });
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

// Records, in the page, the payload of every event of those names it hears, in order.
function record(names) {
  window.__heard = [];
  return Promise.all(names.map((name) => window.__VELMORA__.event.listen(name, (e) => window.__heard.push([name, e.payload]))))
    .then(() => true);
}

test('every page that listens hears each output line of a download, and the wallpaper its new configuration', async () => {
  const site = await startSite();
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-heard-'));
  const app = await launchWithTool(home);
  try {
    const page = await openDownloader(app, { ready: true });
    const wallpaper = await app.page('velmora://localhost/wallpaper/index.html');
    await wallpaper.waitFor('document.readyState === "complete"');
    const invoke = (name, args) => page.evaluate((n, a) => window.__VELMORA__.core.invoke(n, a), name, args);

    // The wallpaper page hears the record that was saved, and shows its page in its frame.
    await wallpaper.evaluate(record, ['config-changed']);
    const record0 = await invoke('get_config', {});
    await invoke('save_config', { newConfig: { ...record0, wallpaper_type: 'clock', wallpaper_url: '../about.html' } });
    const saved = await invoke('get_config', {});
    assert.equal(saved.wallpaper_url, '../about.html');
    await wallpaper.waitFor('window.__heard.length === 1');
    assert.deepEqual(await wallpaper.evaluate('window.__heard'), [['config-changed', saved]]);

    // A page of a frame in the wallpaper window, whose own page listens to no download, and
    // the downloader page in the control window: both hear every line of the download, in
    // the order the program read them, and then its end.
    const framed = wallpaper.frame('#wallpaper-iframe');
    await wallpaper.waitFor('document.getElementById("wallpaper-iframe").contentWindow.location.pathname === "/about.html"');
    await framed.waitFor('document.readyState === "complete" && typeof window.__VELMORA__ === "object"');
    const events = ['generic-download-progress', 'generic-download-completed'];
    for (const surface of [page, framed]) await surface.evaluate(record, events);
    const from = app.stdout.length;
    await invoke('start_generic_download', { taskId: 'heard-1', url: site.base + '/media/clip.mp4', platform: 'generic', formatId: 'best' });
    await app.waitForLine((l) => l.startsWith('[下载完成] 任务 heard-1 '), { timeout: 120000 });
    const lines = app.stdout.slice(from).filter((l) => l.startsWith('[yt-dlp] ')).map((l) => l.slice('[yt-dlp] '.length));
    assert.ok(lines.some((l) => l.startsWith('[download] 100%')), lines.join('\n'));
    const expected = lines.map((line) => ['generic-download-progress', ['heard-1', line]]).concat([['generic-download-completed', 'heard-1']]);
    for (const surface of [page, framed]) {
      await surface.waitFor(`window.__heard.length >= ${expected.length}`, { timeout: 120000 });
      assert.deepEqual(await surface.evaluate('window.__heard'), expected);
    }
    assert.deepEqual(fs.readFileSync(path.join(home, '.config', 'Velmora', 'downloads', 'clip.mp4')), BODY);
  } finally {
    await app.stop();
    await site.close();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

// yt-dlp as a tool that hangs: it tells its version and reads a video at once; asked for
// the title it answers it, or hangs while a file "hang-title" stands beside it; its download
// prints one line of progress and hangs. Every run that hangs notes its pid beside it.
const HANGING_TOOL = `#!/bin/sh
here=$(dirname "$0")
for arg in "$@"; do
  case "$arg" in
    --version) echo 2025.01.15; exit 0 ;;
    --dump-json) echo '{"title": "挂起的视频", "extractor": "stand-in", "duration": 61}'; exit 0 ;;
    --print) title=1 ;;
  esac
done
if [ -n "$title" ]; then
  [ -e "$here/hang-title" ] || { echo 挂起的视频; exit 0; }
else
  echo '[download]  10.0% of 10.00MiB at 1.00MiB/s ETA 00:09'
fi
echo $$ >> "$here/hanging"
exec sleep 600
`;

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

// The downloader page in a program whose yt-dlp is the hanging stand-in; body gets the page,
// the stand-in's folder and the pids of its runs that hang.
async function withHangingTool(body) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-hanging-'));
  const bin = path.join(home, 'bin');
  fs.mkdirSync(bin);
  fs.writeFileSync(path.join(bin, 'yt-dlp'), HANGING_TOOL, { mode: 0o755 });
  const hanging = () => (fs.existsSync(path.join(bin, 'hanging')) ? fs.readFileSync(path.join(bin, 'hanging'), 'utf8').trim().split('\n').map(Number) : []);
  const app = await launch({ home, env: { PATH: `${bin}:/usr/bin:/bin` } });
  try {
    const page = await openDownloader(app, { ready: true });
    assert.equal(await page.text('#toolText'), '版本: 2025.01.15，支持 1000+ 视频网站');
    await body({ page, bin, hanging });
  } finally {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
}

// Reads a video and starts it; resolves with the new task once its tool hangs.
async function startHanging(page, hanging) {
  const runs = hanging().length + 1;
  const before = new Set((await tasks(page)).map((t) => t.id));
  await parse(page, 'https://video.example/watch/' + runs, '挂起的视频');
  await start(page);
  await until(() => hanging().length === runs, 'the tool hanging');
  const task = await until(async () => (await tasks(page)).find((t) => !before.has(t.id)), 'the new task');
  return { task, pid: hanging()[runs - 1] };
}

// The cancel ends the hung tool and leaves a task to take off the list.
async function stop(page, { task, pid }) {
  assert.ok(alive(pid), 'the tool hangs');
  await page.click(`.task-item[data-id="${task.id}"] .task-cancel`);
  const stopped = await until(async () => (await tasks(page)).find((t) => t.id === task.id && t.meta.endsWith('Cancelled')), 'the cancel');
  assert.deepEqual([stopped.buttons, stopped.speed], [['删除'], '']);
  await until(() => !alive(pid), 'the hung tool ended');
}

test('a task whose tool hangs can be stopped while it reads the title and while it downloads', () => withHangingTool(async ({ page, bin, hanging }) => {
  // Started, then its tool hangs before the title is read: the task stands in Parsing.
  fs.writeFileSync(path.join(bin, 'hang-title'), '');
  let run = await startHanging(page, hanging);
  const parsing = await until(async () => (await tasks(page)).find((t) => t.id === run.task.id && t.meta.endsWith('解析中')), 'the task in Parsing');
  assert.deepEqual([parsing.title, parsing.buttons], ['未知视频', ['取消']]);
  await stop(page, run);

  // The title read, the download prints its first progress and hangs.
  fs.rmSync(path.join(bin, 'hang-title'));
  run = await startHanging(page, hanging);
  const downloading = await until(async () => (await tasks(page)).find((t) => t.id === run.task.id && t.progress === '10.0%'), 'the first progress');
  assert.deepEqual([downloading.title, downloading.meta, downloading.speed, downloading.buttons], ['挂起的视频', 'stand-in · 下载中', '1.00MiB/s', ['取消']]);
  await stop(page, run);
}));

// The native side writes what it knows of a stall into the task's speed ("等待数据..."); the
// page shows that, not the last figure the tool printed.
test('a stalled download shows the stall as the task reports it', () => withHangingTool(async ({ page, hanging }) => {
  const run = await startHanging(page, hanging);
  await until(async () => (await tasks(page)).find((t) => t.id === run.task.id && t.speed === '1.00MiB/s'), 'the first progress');
  const listed = async () => (await page.evaluate(() => window.__VELMORA__.core.invoke('get_generic_download_tasks'))).find((t) => t.id === run.task.id);
  const stallText = await until(async () => {
    const t = await listed();
    return t.speed !== '1.00MiB/s' ? t.speed : null;
  }, 'the stall in the task\'s speed');
  const stalled = await until(async () => (await tasks(page)).find((t) => t.id === run.task.id && t.speed === stallText), 'the stall on the page');
  assert.deepEqual([stalled.meta, stalled.progress, stalled.buttons], ['stand-in · 下载中', '10.0%', ['取消']]);
  await stop(page, run);
}));

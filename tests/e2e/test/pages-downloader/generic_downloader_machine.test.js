'use strict';
// The generic downloader on a user's machine, in the real program with Debian's yt-dlp
// against a site on 127.0.0.1: the user's own settings for the tool (which would fake
// every download), a stall, the program killed outright mid-download and started
// again, a tool whose version check hangs while the page is reloaded, and one whose child
// leaves for a session of its own before the program is killed.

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

// What /proc says of a process: its parent, its session and whether it still runs (a zombie
// has ended).
function processState(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return { running: fields[0] !== 'Z', parent: Number(fields[1]), session: Number(fields[3]) };
  } catch (e) {
    return { running: false, parent: 0, session: 0 };
  }
}

// Live processes whose command line holds the text.
function processesWith(text) {
  const found = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let cmdline = '';
    try {
      cmdline = fs.readFileSync(`/proc/${name}/cmdline`, 'utf8');
    } catch (e) {
      continue;
    }
    if (cmdline.includes(text) && processState(name).running) found.push(Number(name));
  }
  return found;
}

const TOOL_ENV = {
  PATH: '/usr/bin:/bin',
  http_proxy: undefined, https_proxy: undefined, HTTP_PROXY: undefined, HTTPS_PROXY: undefined, all_proxy: undefined, ALL_PROXY: undefined,
};

function tasks(page) {
  return page.evaluate(() => Array.from(document.querySelectorAll('.task-item')).map((item) => ({
    title: item.querySelector('.task-title').textContent,
    meta: item.querySelector('.task-meta').textContent,
    speed: item.querySelector('.task-speed').textContent,
    progress: item.querySelector('.task-progress').textContent,
  })));
}

async function download(page, url) {
  await page.evaluate((u) => {
    document.getElementById('urlInput').value = u;
  }, url);
  await page.click('#parseBtn');
  await wait(page, '!document.getElementById("videoCard").hidden && document.getElementById("videoTitle").textContent === "big"');
  await page.click('#startBtn');
  await wait(page, 'document.getElementById("videoCard").hidden');
}

test('the tool ignores the user\'s settings, says when it stalls, ends with a killed program, and leaves no name taken', async () => {
  const site = await startHeldSite({ '/media/big.mp4': { body: BODY } });
  const url = site.base + '/media/big.mp4';
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-machine-'));
  const downloads = path.join(home, '.config', 'Velmora', 'downloads');
  // The user's own configuration of the tool: print the title, simulate, keep an archive.
  fs.mkdirSync(path.join(home, '.config', 'yt-dlp'), { recursive: true });
  fs.writeFileSync(path.join(home, '.config', 'yt-dlp', 'config'),
    `--print title\n-s\n--download-archive ${path.join(home, 'archive.txt')}\n`);
  const env = { ...TOOL_ENV, XDG_CACHE_HOME: path.join(home, '.cache') };
  let app = await launch({ home, env });
  try {
    let page = await openDownloader(app, { ready: true });

    // Held at its middle: the speed says the download waits for data.
    site.hold();
    await download(page, url);
    await until(async () => (await tasks(page)).some((t) => t.title === 'big' && t.speed === '等待数据...'), 'the stall shown');
    assert.ok(fs.existsSync(path.join(downloads, '.yt-dlp-partial', '1', 'video.mp4.part')), 'the tool writes in its own folder');
    assert.deepEqual(fs.readdirSync(downloads), ['.yt-dlp-partial']);

    // The program killed outright: its tool goes within a second, under no other parent.
    const [tool] = processesWith(downloads);
    assert.ok(tool, 'the tool runs');
    const guardian = processState(tool).parent;
    assert.equal(processState(guardian).parent, app.child.pid);
    app.child.kill('SIGKILL');
    await app.exited;
    const killedAt = Date.now();
    await until(() => !processState(tool).running && !processState(guardian).running, 'the tool gone', 5000);
    assert.ok(Date.now() - killedAt < 1000, `the tool outlived the program by ${Date.now() - killedAt} ms`);
    assert.deepEqual(processesWith(downloads), []);
    site.release();

    // Started again: the leftover goes at the first use, and the same address takes its
    // own name again.
    app = await launch({ home, env });
    page = await openDownloader(app, { ready: true });
    assert.ok(!fs.existsSync(path.join(downloads, '.yt-dlp-partial')), 'the leftover removed');
    await download(page, url);
    const done = await until(async () => (await tasks(page)).find((t) => t.title === 'big' && t.meta.endsWith('已完成')), 'the download completed');
    assert.equal(done.progress, '100.0%');
    assert.deepEqual(fs.readdirSync(downloads), ['big.mp4']);
    assert.deepEqual(fs.readFileSync(path.join(downloads, 'big.mp4')), BODY);
    assert.ok(!fs.existsSync(path.join(home, 'archive.txt')), 'the user\'s archive is not the program\'s');
  } finally {
    await app.stop();
    await site.close();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

test('a tool check that hangs is shared by the reloads of the page and ends at its limit', async () => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-hang-'));
  const calls = path.join(home, 'calls');
  const bin = path.join(home, 'bin');
  fs.mkdirSync(bin);
  fs.writeFileSync(path.join(bin, 'yt-dlp'), `#!/bin/sh\necho $$ >> '${calls}'\nexec sleep 3600\n`, { mode: 0o755 });
  const started = () => (fs.existsSync(calls) ? fs.readFileSync(calls, 'utf8').trim().split('\n').map(Number) : []);
  const hung = () => started().filter((pid) => processState(pid).running);
  const app = await launch({ home, env: { ...TOOL_ENV, PATH: `${bin}:/usr/bin:/bin` } });
  try {
    const page = await openDownloader(app);
    await until(() => started().length === 1, 'the check started');
    // Each load checks the tool again: it joins the check that hangs, or, once that has
    // ended at its limit, starts the one next; never more than one hangs.
    for (let i = 0; i < 5; ++i) {
      await page.evaluate('window.__reloaded = false; setTimeout(() => location.reload(), 0); true');
      await wait(page, 'window.__reloaded === undefined && document.getElementById("toolTitle").textContent === "正在检查 yt-dlp..."');
      assert.ok(hung().length <= 1, `hung checks: ${hung().length}`);
    }
    await wait(page, 'document.querySelector(".tool-status.error") !== null');
    assert.equal(await page.text('#toolTitle'), '❌ 未找到视频下载工具');
    assert.ok(started().length < 6, `${started().length} checks for 6 loads`);
    await until(() => hung().length === 0, 'the hung checks ended', 15000);
  } finally {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

// A tool that ignores SIGTERM and leaves a child in a session of its own while its version
// check hangs: the program killed outright, the tool, its child and the guardian are gone
// within a second or two, and nothing the tool started is left under any parent.
test('a tool\'s child in a session of its own ends with the killed program', async () => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-setsid-'));
  const noted = (name) => Number(fs.existsSync(path.join(home, name)) ? fs.readFileSync(path.join(home, name), 'utf8') : 0);
  const bin = path.join(home, 'bin');
  // Every process the tool starts carries the mark in its environment.
  const mark = 'VELMORA_TOOL_RUN=' + crypto.randomBytes(8).toString('hex');
  fs.mkdirSync(bin);
  fs.writeFileSync(path.join(bin, 'yt-dlp'), `#!/bin/sh
trap '' TERM
export ${mark}
setsid sh -c 'echo $$ > "${home}/child"; exec sleep 301' &
echo $$ > '${home}/tool'
exec sleep 300
`, { mode: 0o755 });
  const marked = () => fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name)).filter((name) => {
    try {
      return fs.readFileSync(`/proc/${name}/environ`, 'utf8').split('\0').includes(mark) && processState(name).running;
    } catch (e) {
      return false;
    }
  });
  const app = await launch({ home, env: { ...TOOL_ENV, PATH: `${bin}:/usr/bin:/bin` } });
  try {
    await openDownloader(app);
    const [child, tool] = await until(() => noted('child') && noted('tool') && [noted('child'), noted('tool')], 'the tool and its child started');
    const guardian = processState(tool).parent;
    assert.equal(processState(guardian).parent, app.child.pid);
    assert.notEqual(processState(child).session, processState(tool).session, 'the child left the tool\'s session');
    await until(() => marked().length === 2, 'both running as started');

    app.child.kill('SIGKILL');
    await app.exited;
    const killedAt = Date.now();
    await until(() => marked().length === 0 && !processState(guardian).running, 'everything the tool started gone', 10000);
    const took = Date.now() - killedAt;
    assert.ok(took < 2000, `the tool's processes outlived the program by ${took} ms`);
    for (const pid of [child, tool, guardian]) assert.equal(processState(pid).running, false, `${pid} runs`);
  } finally {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

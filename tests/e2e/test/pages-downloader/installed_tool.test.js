'use strict';
// The downloader tool the program installs, in the real program: the page fetches it from a
// release host on 127.0.0.1 whose checksum list is signed with a key of the test's own (the
// tool served is Debian's yt-dlp), downloads a video with it, and then finds it changed as a
// user's folder allows: made writable by everyone, and replaced by a script. Neither runs; the
// page says why and installs it again.

const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { execFileSync } = require('node:child_process');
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

const RELEASE = '/yt-dlp/yt-dlp/releases/latest/download/';
const TOOL = fs.readFileSync('/usr/bin/yt-dlp');
const BODY = crypto.randomBytes(300 * 1024);

// A signing key of the test's own, in a folder of its own.
function makeSigner(folder) {
  fs.mkdirSync(folder, { mode: 0o700 });
  const gpg = (...args) => execFileSync('gpg', ['--homedir', folder, '--batch', '--pinentry-mode', 'loopback', '--passphrase', '', ...args], { stdio: 'pipe' });
  gpg('--quick-gen-key', 'Velmora E2E Signer <signer@test.invalid>', 'ed25519', 'sign', 'never');
  const key = path.join(folder, 'public.asc');
  fs.writeFileSync(key, gpg('--armor', '--export'));
  return {
    key,
    sign(data) {
      const file = path.join(folder, 'data');
      fs.writeFileSync(file, data);
      gpg('--yes', '--detach-sign', '--output', file + '.sig', file);
      return fs.readFileSync(file + '.sig');
    },
    close() {
      try {
        execFileSync('gpgconf', ['--homedir', folder, '--kill', 'gpg-agent'], { stdio: 'pipe' });
      } catch (e) {
        // no agent left
      }
    },
  };
}

function toolBox(page) {
  return page.evaluate(() => ({
    title: document.getElementById('toolTitle').textContent,
    text: document.getElementById('toolText').textContent,
    button: document.getElementById('toolDownloadBtn').hidden ? null : document.getElementById('toolDownloadBtn').textContent,
  }));
}

// Loads the page again, until its tool check has answered.
async function reload(page) {
  await page.evaluate('window.__reloaded = false; setTimeout(() => location.reload(), 0); true');
  await wait(page, 'window.__reloaded === undefined && document.querySelector(".tool-status.error, .tool-status.ready") !== null');
}

async function install(page) {
  await page.click('#toolDownloadBtn');
  await wait(page, 'document.querySelector(".tool-status.ready") !== null');
  assert.deepEqual(await toolBox(page), { title: '✅ yt-dlp 已就绪', text: '版本: 2023.03.04，支持 1000+ 视频网站', button: null });
}

test('the installed tool runs only as it was installed; a changed one is refused, the page says why and installs it again', async () => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-installed-'));
  const signer = makeSigner(path.join(home, 'signer'));
  const sums = Buffer.from(crypto.createHash('sha256').update(TOOL).digest('hex') + '  yt-dlp\n');
  const files = {
    [RELEASE + 'yt-dlp']: { body: TOOL, type: 'application/octet-stream' },
    [RELEASE + 'SHA2-256SUMS']: { body: sums, type: 'text/plain' },
    [RELEASE + 'SHA2-256SUMS.sig']: { body: signer.sign(sums), type: 'application/octet-stream' },
    '/media/clip.mp4': { body: BODY },
  };
  const site = await startHeldSite(files);
  const velmora = path.join(home, '.config', 'Velmora');
  const tool = path.join(velmora, 'yt-dlp');
  fs.mkdirSync(velmora, { recursive: true });
  // The mirrors answer 404: the release host itself serves the tool.
  fs.writeFileSync(path.join(velmora, 'endpoints.json'), JSON.stringify({
    ytdlp_release: site.base,
    ytdlp_mirrors: [site.base + '/m1/', site.base + '/m2/', site.base + '/m3/'],
    ytdlp_signing_key: signer.key,
    gpgv: '/usr/bin/gpgv',
  }));
  // No yt-dlp on PATH: the one the page fetches is the only one.
  const bin = path.join(home, 'bin');
  fs.mkdirSync(bin);
  const app = await launch({
    home,
    env: {
      PATH: bin,
      XDG_CACHE_HOME: path.join(home, '.cache'),
      http_proxy: undefined, https_proxy: undefined, HTTP_PROXY: undefined, HTTPS_PROXY: undefined, all_proxy: undefined, ALL_PROXY: undefined,
    },
  });
  try {
    const page = await openDownloader(app);
    await wait(page, 'document.querySelector(".tool-status.error") !== null');
    assert.equal((await toolBox(page)).title, '❌ 未找到视频下载工具');
    await install(page);
    assert.deepEqual(fs.readFileSync(tool), TOOL);
    assert.equal(fs.statSync(tool).mode & 0o777, 0o755);
    assert.equal(fs.statSync(path.join(velmora, 'yt-dlp.install.json')).mode & 0o777, 0o600);

    // The installed copy downloads a video, run from the file it was checked as.
    await page.evaluate((u) => {
      document.getElementById('urlInput').value = u;
    }, site.base + '/media/clip.mp4');
    await page.click('#parseBtn');
    await wait(page, '!document.getElementById("videoCard").hidden && document.getElementById("videoTitle").textContent === "clip"');
    await page.click('#startBtn');
    await until(async () => page.evaluate(() => Array.from(document.querySelectorAll('.task-item .task-meta')).some((m) => m.textContent.endsWith('已完成'))), 'the download completed');
    assert.deepEqual(fs.readFileSync(path.join(velmora, 'downloads', 'clip.mp4')), BODY);

    const ran = path.join(home, 'ran');
    const changes = [
      {
        what: 'made writable by everyone',
        change: () => fs.chmodSync(tool, 0o777),
        reason: '文件可被其他用户修改',
      },
      {
        what: 'replaced by a script',
        change: () => fs.writeFileSync(tool, `#!/bin/sh\necho "$@" >> '${ran}'\necho RAN-UNCHECKED "$@"\n`, { mode: 0o755 }),
        reason: '文件已被改动，与安装时校验的不一致',
      },
    ];
    for (const { what, change, reason } of changes) {
      change();
      await reload(page);
      const refusal = `已安装的 yt-dlp 未通过检查（${reason}），为安全起见不会运行它`;
      assert.deepEqual(await toolBox(page), {
        title: '❌ 视频下载工具需要重新下载',
        text: refusal + '，请点击下方按钮重新下载',
        button: '下载视频下载工具 (约 10MB)',
      }, what);
      await app.waitForLine(`[yt-dlp] 已安装的 yt-dlp 未通过检查，不予运行: ${reason}`);
      assert.ok(!fs.existsSync(ran), `the ${what} tool ran`);
      await install(page);
      assert.deepEqual(fs.readFileSync(tool), TOOL);
    }
  } finally {
    await app.stop();
    await site.close();
    signer.close();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

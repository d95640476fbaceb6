'use strict';
// The video-site downloader page in the real program, against a stand-in site on 127.0.0.1:
// the captcha runs in its sandboxed frame under the program's own scheme (no origin, no
// page API) and hands back its result; the QR login reaches the login state; a video is
// downloaded into the library and set as the wallpaper.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { until: waitUntil } = require('../../lib/until');
const { captchaScript, SCRIPT_PATH } = require('../../../pages/support/bili-captcha');
const { JPEG } = require('../../../pages/support/bili-records');
const { openBiliDownloader } = require('../../lib/bili-library');


const until = (cond, what, timeout = 60000) => waitUntil(cond, what, timeout);

// A loaded machine makes every round trip slow: waits are generous, none is a sleep.
const wait = (surface, expression) => surface.waitFor(expression, { timeout: 60000 });

const BVID = 'BV1xx411c7mD';
const TITLE = '端到端测试视频';
const STREAM = Buffer.alloc(192 * 1024, 7);

// The passport, the web API, the image host, the video stream and the captcha's static
// host in one server; every request is kept. With held, the stream sends its first third
// and the rest only once release() is called.
function startSite({ held = false } = {}) {
  const seen = [];
  let polls = 0;
  let release;
  const released = new Promise((resolve) => {
    release = resolve;
  });
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    let body = '';
    req.on('data', (chunk) => {
      body += chunk;
    });
    req.on('end', () => {
      seen.push({ method: req.method, path: url.pathname, query: url.searchParams, cookie: req.headers.cookie || '', body });
      const json = (value, headers = {}) => {
        res.writeHead(200, { 'Content-Type': 'application/json', ...headers });
        res.end(JSON.stringify(value));
      };
      const base = `http://127.0.0.1:${server.address().port}`;
      switch (url.pathname) {
        case SCRIPT_PATH:
          res.writeHead(200, { 'Content-Type': 'text/javascript' });
          return res.end(captchaScript('pass'));
        case '/x/passport-login/captcha':
          return json({ code: 0, data: { token: 'e2e-token', geetest: { gt: 'e2e-gt', challenge: 'e2e-challenge' } } });
        case '/x/passport-login/web/sms/send':
          return json({ code: 0, data: { captcha_key: 'e2e-captcha-key' } });
        case '/x/passport-login/web/qrcode/generate':
          return json({ code: 0, data: { url: base + '/qr-scan?qrcode_key=e2e-key', qrcode_key: 'e2e-key' } });
        case '/x/passport-login/web/qrcode/poll':
          polls += 1;
          if (polls === 1) return json({ code: 0, data: { code: 86090, message: '二维码已扫码未确认' } });
          return json({ code: 0, data: { code: 0, url: '', refresh_token: 'rt' } }, {
            'Set-Cookie': ['SESSDATA=e2e-session; Path=/; HttpOnly', 'bili_jct=e2e-csrf; Path=/'],
          });
        case '/x/web-interface/nav':
          if (req.headers.cookie && req.headers.cookie.includes('SESSDATA=e2e-session')) {
            return json({ code: 0, data: { isLogin: true, mid: 7, uname: '测试用户', face: '' } });
          }
          return json({ code: -101, message: '账号未登录', data: { isLogin: false } });
        case '/x/web-interface/view':
          return json({
            code: 0,
            data: { bvid: BVID, aid: 11, cid: 22, title: TITLE, pic: base + '/cover.jpg', owner: { name: '测试UP主' }, duration: 65, accept_quality: [80, 64, 32, 16] },
          });
        case '/x/player/playurl':
          return json({ code: 0, data: { quality: 64, durl: [{ url: base + '/stream.flv', size: STREAM.length }] } });
        case '/stream.flv':
          res.writeHead(200, { 'Content-Type': 'video/x-flv', 'Content-Length': STREAM.length });
          if (!held || req.method === 'HEAD') return res.end(STREAM);
          res.write(STREAM.subarray(0, STREAM.length / 3));
          return released.then(() => res.end(STREAM.subarray(STREAM.length / 3)));
        case '/cover.jpg':
          res.writeHead(200, { 'Content-Type': 'image/jpeg' });
          return res.end(Buffer.from(JPEG));
        default:
          res.writeHead(404);
          return res.end('no such path');
      }
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        base: `http://127.0.0.1:${server.address().port}`,
        requests: (p) => seen.filter((r) => r.path === p),
        release,
        close: () => new Promise((r) => {
          server.closeAllConnections();
          server.close(r);
        }),
      });
    });
  });
}

// Reads a video from what is typed into the field, until its card shows.
async function parse(page, text) {
  await page.evaluate((value) => {
    document.getElementById('videoInput').value = value;
  }, text);
  await page.click('#parseBtn');
  await wait(page, '!document.getElementById("videoCard").hidden');
}

// Queues the shown video in the quality of this code.
async function queue(page, code) {
  await page.evaluate((value) => {
    document.getElementById('qualitySelect').value = value;
  }, code);
  await page.click('#addBtn');
}

// A home whose settings point every host of the site at the stand-in.
function homeFor(site) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-bili-'));
  const dataDir = path.join(home, '.config', 'Velmora');
  fs.mkdirSync(dataDir, { recursive: true });
  fs.writeFileSync(path.join(dataDir, 'endpoints.json'), JSON.stringify({
    bili_www: site.base,
    bili_api: site.base,
    bili_passport: site.base,
    bili_search: site.base,
    login_protocols: 'http,https',
    bili_domains: ['127.0.0.1'],
    bili_image_hosts: ['127.0.0.1'],
    bili_cookie_schemes: ['http', 'https'],
    captcha_static: site.base,
  }));
  return { home, dataDir };
}

test('the downloader logs in by QR code, downloads a video into the library and sets it as the wallpaper', async () => {
  const site = await startSite();
  const { home, dataDir } = homeFor(site);
  const app = await launch({ home });
  try {
    const { page } = await openBiliDownloader(app);
    assert.ok(await page.evaluate(() => !!document.querySelector('#libraryGrid .empty')));
    assert.equal(await page.text('#loginChip'), '未登录');

    // The captcha: the SMS send passes it and carries its result.
    await page.click('#loginBtn');
    await page.click('#smsMethodBtn');
    await page.evaluate(() => {
      document.getElementById('smsPhone').value = '13800138000';
    });
    await page.click('#smsSendBtn');
    const sent = await until(() => site.requests('/x/passport-login/web/sms/send').length && site.requests('/x/passport-login/web/sms/send'), 'the SMS send');
    assert.equal(sent.length, 1);
    await wait(page, '/^\\d+s$/.test(document.getElementById("smsSendBtn").textContent)');
    const form = new URLSearchParams(sent[0].body);
    assert.equal(form.get('challenge'), 'e2e-challenge');
    assert.equal(form.get('token'), 'e2e-token');
    assert.equal(form.get('validate'), 'validate-e2e-challenge');
    assert.equal(form.get('seccode'), 'seccode-e2e-challenge|origin=null;api=undefined', 'the captcha ran without an origin and without the page API');
    assert.deepEqual(await page.evaluate(() => {
      const frame = document.querySelector('.captcha-frame');
      return [frame.src, frame.getAttribute('sandbox')];
    }), ['velmora://localhost/bili-downloader/captcha.html', 'allow-scripts allow-popups']);
    assert.equal(site.requests(SCRIPT_PATH).length, 1);
    await page.click('#smsClose');

    // The QR login: scanned at once, confirmed at the next check 2 s later; the page reloads.
    await page.click('#loginBtn');
    await page.evaluate(() => {
      window.__beforeReload = true;
    });
    await page.click('#qrMethodBtn');
    await until(() => site.requests('/x/passport-login/web/qrcode/poll').length >= 2, 'the confirming check');
    await wait(page, 'window.__beforeReload === undefined && document.readyState === "complete" && document.getElementById("loginChip").textContent === "已登录"');
    const saved = JSON.parse(fs.readFileSync(path.join(dataDir, 'bili_login.json'), 'utf8'));
    assert.equal(saved.logged_in, true);
    assert.equal(saved.user_info.uname, '测试用户');
    assert.equal(site.requests('/x/passport-login/web/qrcode/poll').length, 2, 'no check after the success');
    assert.ok(!(await page.html()).includes('e2e-session'), 'the session cookie is never shown');

    // Parse, queue at 720P, and follow the task into the library.
    await parse(page, 'https://www.bilibili.com/video/' + BVID + '/');
    assert.equal(await page.text('#videoTitle'), TITLE);
    assert.equal(await page.evaluate(() => document.querySelector('#qualitySelect option[value="80"]').text), '1080P 高清', 'logged in');
    await wait(page, 'document.getElementById("videoCover").src.startsWith("blob:")');
    await queue(page, '64');
    await wait(page, 'document.querySelectorAll("#libraryGrid .video-item").length === 1');
    assert.equal(await page.text('#queueCount'), '0 个任务');
    assert.equal(await page.text('#libraryGrid .item-title'), TITLE);
    // the engine's own locale does not decide the form: it is the one the folder scan gives
    assert.match(await page.text('#libraryGrid .item-time'), /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}$/);
    const play = site.requests('/x/player/playurl');
    assert.ok(play.length >= 1 && play.every((r) => r.cookie.includes('SESSDATA=e2e-session')), 'the download carries the login');
    const downloads = path.join(dataDir, 'downloads');
    const files = fs.readdirSync(downloads).filter((f) => f.startsWith(TITLE));
    assert.equal(files.length, 1);
    const file = path.join(downloads, files[0]);
    assert.deepEqual(fs.readFileSync(file), STREAM);
    // The card's preview is made once the card is seen on screen.
    await wait(page, 'document.querySelector("#libraryGrid video") !== null');
    assert.equal(await page.evaluate(() => document.querySelector('#libraryGrid video').getAttribute('src')), 'asset://localhost/' + encodeURIComponent(file));

    // Set it as the wallpaper.
    await page.click('#libraryGrid .set-wallpaper');
    const config = await until(() => {
      try {
        const c = JSON.parse(fs.readFileSync(path.join(home, '.config/VelmoraDesktop/config.json'), 'utf8'));
        return c.wallpaper_url === file ? c : null;
      } catch {
        return null;
      }
    }, 'config.json with the video');
    assert.equal(config.wallpaper_type, 'custom');
    const wallpaper = await app.page('velmora://localhost/wallpaper/index.html');
    await wait(wallpaper, `(document.getElementById('local-video-player').getAttribute('src') || '') === ${JSON.stringify('asset://localhost/' + encodeURIComponent(file))}`);

    // A file gone from the folder: the command's reason under the page's one prefix.
    fs.rmSync(file);
    await page.click('#libraryGrid .set-wallpaper');
    await wait(page, 'document.querySelector(".toast.show.error") !== null');
    assert.equal(await page.text('.toast'), '设置壁纸失败: No such file or directory');
  } finally {
    await app.stop();
    await site.close();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

test('a download\'s bar shows what has arrived while the stream is held, then the video joins the library', async () => {
  const site = await startSite({ held: true });
  const { home, dataDir } = homeFor(site);
  const app = await launch({ home });
  try {
    const { page } = await openBiliDownloader(app);
    await parse(page, BVID);
    await queue(page, '64');
    // A third of a stream shorter than one write block of the file.
    // The bar moves in steps of at least half a point: before the hold it comes to stand
    // less than half a point below the third, at whichever chunk (as the machine's pace cut
    // them) last made a step.
    const shown = await wait(page, `(() => {
      const fill = document.querySelector("#queueList .progress-fill");
      const p = fill === null ? NaN : parseFloat(fill.style.width);
      return p > 100 / 3 - 0.5 && p < 100 / 3 + 1e-6 ? p : false;
    })()`);
    assert.equal(await page.text('#queueList .progress-text'), Math.floor(shown) + '%');
    assert.equal(await page.text('#queueList .status-badge'), '下载中');
    site.release();
    await wait(page, 'document.querySelectorAll("#libraryGrid .video-item").length === 1');
    const downloads = path.join(dataDir, 'downloads');
    const files = fs.readdirSync(downloads).filter((f) => f.startsWith(TITLE));
    assert.deepEqual(files.map((f) => fs.readFileSync(path.join(downloads, f))), [STREAM]);
  } finally {
    await app.stop();
    await site.close();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

'use strict';
// A Bilibili download on the 24H2 path, end to end: the program (its simulated
// Windows build set to 26100) asks a stand-in site on 127.0.0.1 for the video's
// information and play address, downloads the DASH video stream (made by real
// ffmpeg) into its work folder and remuxes it with real ffmpeg into the library.

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const { launch } = require('../../lib/devtools');

// A one-second fragmented MP4 video stream, the form the site serves for DASH.
function makeStream(dir) {
  const file = path.join(dir, 'video.m4s');
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i',
    'testsrc=duration=1:size=128x96:rate=10', '-c:v', 'mpeg4', '-an', '-f', 'mp4',
    '-movflags', 'frag_keyframe+empty_moov', file]);
  return fs.readFileSync(file);
}

// The site's web API and its stream host in one server.
function standInSite(stream) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const base = `http://127.0.0.1:${server.address().port}`;
    const json = (value) => {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(value));
    };
    if (url.pathname === '/x/web-interface/view') {
      json({ code: 0, data: { title: '端到端 DASH', pic: '', cid: 7, aid: 8, bvid: url.searchParams.get('bvid') } });
    } else if (url.pathname === '/x/player/playurl') {
      json({ code: 0, data: { quality: 64, dash: {
        video: [{ id: 64, baseUrl: `${base}/stream/video.m4s` }],
        audio: [{ id: 30280, baseUrl: `${base}/stream/audio.m4s` }],
      } } });
    } else if (url.pathname === '/stream/video.m4s') {
      res.writeHead(200, { 'Content-Type': 'video/mp4', 'Content-Length': stream.length });
      res.end(req.method === 'HEAD' ? undefined : stream);
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

test('on build 26100 a DASH download is remuxed by ffmpeg into the downloads folder', async () => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-dash-'));
  const stream = makeStream(home);
  const site = await standInSite(stream);
  const base = `http://127.0.0.1:${site.address().port}`;
  const velmora = path.join(home, '.config', 'Velmora');
  fs.mkdirSync(velmora, { recursive: true });
  fs.writeFileSync(path.join(velmora, 'endpoints.json'), JSON.stringify({
    simulated_windows_build: '26100', bili_www: base, bili_api: base, bili_search: base,
    bili_domains: ['127.0.0.1'], bili_site_domain: '127.0.0.1',
  }));
  const app = await launch({ home });
  try {
    const control = await app.page('/control/index.html');
    await control.waitFor('document.readyState === "complete"');
    const invoke = (name, args) => control.evaluate((n, a) => window.__VELMORA__.core.invoke(n, a), name, args);
    assert.equal(await invoke('start_bili_download', { taskId: 'e2e-dash', bvid: 'BV1xx411c7mD', quality: 64 }), null);

    let task;
    for (let i = 0; i < 300; i++) {
      task = (await invoke('get_bili_download_tasks', {})).find((t) => t.id === 'e2e-dash');
      if (task && (task.status === 'Completed' || task.status === 'Error')) break;
      await new Promise((r) => setTimeout(r, 100));
    }
    assert.equal(task.status, 'Completed', JSON.stringify(task));
    const output = path.join(velmora, 'downloads', '端到端 DASH_64.mp4');
    assert.equal(task.file_path, output);
    assert.ok(app.stdout.includes('[系统版本] Win11 24H2+: true'), app.stdout.join('\n'));
    assert.ok(app.stdout.includes('[处理视频] 开始...'));
    assert.ok(!app.stdout.some((l) => l.startsWith('[回退]') || l.startsWith('[警告] ffmpeg')), app.stdout.join('\n'));

    // Remuxed, not copied: a whole MP4 with its index in front, holding the video only.
    const written = fs.readFileSync(output);
    assert.ok(!written.equals(stream));
    const streams = execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_type',
      '-of', 'csv=p=0', output], { encoding: 'utf8' });
    assert.equal(streams, 'video\n');
    assert.equal(fs.existsSync(path.join(velmora, 'downloads', 'temp', 'e2e-dash')), false);
  } finally {
    await app.stop();
    site.close();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

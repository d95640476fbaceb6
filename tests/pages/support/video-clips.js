'use strict';
// A server on 127.0.0.1 that answers every path with one real video (a 1-second VP8 clip made
// by ffmpeg), with byte ranges as media elements ask for them, and keeps the paths asked for.
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');

function makeClip() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-clip-'));
  const file = path.join(dir, 'clip.webm');
  execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'testsrc=duration=1:size=160x90:rate=10', '-c:v', 'libvpx', '-b:v', '200k', file]);
  const bytes = fs.readFileSync(file);
  fs.rmSync(dir, { recursive: true, force: true });
  return bytes;
}

async function startClipServer() {
  const clip = makeClip();
  const asked = [];
  const server = http.createServer((req, res) => {
    asked.push(new URL(req.url, 'http://127.0.0.1').pathname);
    const range = /^bytes=(\d+)-(\d*)$/.exec(req.headers.range || '');
    const headers = { 'Content-Type': 'video/webm', 'Accept-Ranges': 'bytes' };
    if (!range) {
      res.writeHead(200, { ...headers, 'Content-Length': clip.length });
      res.end(clip);
      return;
    }
    const start = Number(range[1]);
    const end = range[2] ? Math.min(Number(range[2]), clip.length - 1) : clip.length - 1;
    res.writeHead(206, { ...headers, 'Content-Range': `bytes ${start}-${end}/${clip.length}`, 'Content-Length': end - start + 1 });
    res.end(clip.subarray(start, end + 1));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    base: `http://127.0.0.1:${server.address().port}`,
    // the distinct paths asked for so far
    asked: () => [...new Set(asked)],
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(resolve);
    }),
  };
}

module.exports = { startClipServer };

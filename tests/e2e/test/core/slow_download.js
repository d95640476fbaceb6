'use strict';
// What the exit tests share: a site on 127.0.0.1 that serves a large video slowly, the
// program started with Debian's yt-dlp in a home of the test's (the tool with the
// program's home, cache and configuration and no proxy), a generic download under way,
// and where the stop of the run stands among the exit's lines.

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { launch } = require('../../lib/devtools');
const { until } = require('../../lib/until');
const { exitLines } = require('./exit_lines');

// 200 MiB at 640 KiB/s: a download that is still running whenever the test ends it.
const SIZE = 200 * 1024 * 1024;
const PIECE = Buffer.alloc(32 * 1024, 7);
const PACE_MS = 50;

function startSlowSite() {
  const server = http.createServer((req, res) => {
    if (req.url !== '/media/big.mp4') {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('no such path');
      return;
    }
    res.writeHead(200, { 'Content-Type': 'video/mp4', 'Content-Length': SIZE });
    let sent = 0;
    const timer = setInterval(() => {
      if (sent >= SIZE) {
        clearInterval(timer);
        res.end();
        return;
      }
      res.write(PIECE);
      sent += PIECE.length;
    }, PACE_MS);
    res.on('close', () => clearInterval(timer));
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}/media/big.mp4`,
        close: () => new Promise((r) => {
          server.closeAllConnections();
          server.close(r);
        }),
      });
    });
  });
}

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

const downloadsOf = (home) => path.join(home, '.config', 'Velmora', 'downloads');

function leftIn(folder) {
  try {
    return fs.readdirSync(folder);
  } catch {
    return [];
  }
}

// The tool's partial files: it writes in a work folder of the run's own below downloads.
function partialFiles(home) {
  const found = [];
  const walk = (folder) => {
    for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
      const at = path.join(folder, entry.name);
      if (entry.isDirectory()) walk(at);
      else if (entry.name.endsWith('.part')) found.push(at);
    }
  };
  try {
    walk(downloadsOf(home));
  } catch {
    // No downloads folder yet: nothing written.
  }
  return found;
}

async function controlPage(app) {
  const control = await app.page('velmora://localhost/control/index.html');
  await control.waitFor('document.readyState === "complete"', { timeout: 60000 });
  return control;
}

// Starts the download from the control page and waits until the tool has written part
// of the file and the task shows its progress.
async function startDownload(app, control, url, taskId = 'big') {
  await control.evaluate((args) => window.__VELMORA__.core.invoke('start_generic_download', args),
    { taskId, url, platform: 'generic', formatId: 'best' });
  await until(async () => {
    const tasks = await control.evaluate(() => window.__VELMORA__.core.invoke('get_generic_download_tasks'));
    const task = tasks.find((t) => t.id === taskId);
    return task && task.status === 'Downloading' && task.progress > 0 && partialFiles(app.home).length > 0;
  }, 'the download under way with its partial file', 120000);
}

const among = (lines, wanted) => lines.filter((l) => wanted.includes(l));

// Where the stop of the run stands among the lines: after the exit's first line, before
// its first step, and the tool says nothing after it.
function stoppedFirst(stdout, code, taskId = 'big') {
  const begun = stdout.indexOf(exitLines(code)[0]);
  const stopped = stdout.indexOf(`[下载取消] 任务 ${taskId}`);
  const step1 = stdout.indexOf('[退出] 步骤1: 停止监控线程...');
  const lastTool = stdout.map((l) => l.startsWith('[yt-dlp]')).lastIndexOf(true);
  return begun >= 0 && begun < stopped && stopped < step1 && lastTool < stopped;
}

module.exports = { startSlowSite, launchWithTool, downloadsOf, leftIn, controlPage, startDownload, exitLines, among, stoppedFirst };

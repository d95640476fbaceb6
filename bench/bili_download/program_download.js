'use strict';
// Benchmark, not a test. A Bilibili download through the real program against curl on the
// same server (bench/bili_download/run.sh starts nginx on 127.0.0.1 with one large file):
// run by run, curl fetches the file into a file, then the program downloads it the way the
// downloader page has it do: "start_bili_download" over the page API, the video's
// information and play address from a stand-in of the site's web API on 127.0.0.1, the
// stream from nginx into the downloads folder, "get_bili_download_tasks" every 500 ms
// meanwhile, as the page polls. Each run gives each one's time (curl: until it ends; the
// program: from the command to its log line of the finished task), rate and CPU-seconds
// (curl's own; the program's process, where the download runs, less what it spends idle
// over as long), with the load average; then the medians and the ratios of the runs'.
//
//   node bench/bili_download/program_download.js --url <file address> --home <folder> [--runs 5]
// under a display; the home (with the downloads folder) is best in memory, as curl's file.

const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { launch } = require('../../tests/e2e/lib/devtools');
const { cpuSeconds, median, sleep } = require('../framework/proc');
const { SHORT } = require('../shared/short');
const { timedRun } = require('../shared/timed');

function options(argv) {
  const out = { url: null, home: null, runs: SHORT ? 1 : 5 };
  for (let i = 0; i < argv.length; i += 2) {
    const [key, value] = [argv[i], argv[i + 1]];
    if (value === undefined) throw new Error('no value for ' + key);
    if (key === '--url') out.url = value;
    else if (key === '--home') out.home = path.resolve(value);
    else if (key === '--runs') out.runs = Number(value);
    else throw new Error('unknown option ' + key);
  }
  if (!out.url || !out.home || !(out.runs >= 1)) throw new Error('--url <address> --home <folder> [--runs n]');
  return out;
}

const BVID = 'BV1xx411c7mD';
const TITLE = 'bench';

// The site's web API: the video's information and a play address in one piece (the form
// before Windows 11 24H2, downloaded as it comes), which is the file on nginx.
function standInApi(fileUrl) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const json = (value) => {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(value));
    };
    if (url.pathname === '/x/web-interface/view') {
      json({ code: 0, data: { title: TITLE, pic: '', cid: 7, aid: 8, bvid: url.searchParams.get('bvid') } });
    } else if (url.pathname === '/x/player/playurl') {
      json({ code: 0, data: { quality: 64, durl: [{ url: fileUrl }] } });
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const loadAverage = () => os.loadavg().map((l) => l.toFixed(1)).join(' ');

async function main() {
  const opts = options(process.argv.slice(2));
  const api = await standInApi(opts.url);
  const base = `http://127.0.0.1:${api.address().port}`;
  const data = path.join(opts.home, '.config', 'Velmora');
  fs.mkdirSync(data, { recursive: true });
  fs.writeFileSync(path.join(data, 'endpoints.json'), JSON.stringify({
    bili_www: base, bili_api: base, bili_search: base, bili_domains: ['127.0.0.1'], bili_site_domain: '127.0.0.1',
  }));
  const downloads = path.join(data, 'downloads');
  const app = await launch({ home: opts.home });
  try {
    await app.waitForLine('壁纸窗口设置完成', { timeout: 60000 });
    const control = await app.page('/control/index.html');
    await control.waitFor('document.readyState === "complete"');
    const invoke = (name, args) => control.evaluate((n, a) => window.__VELMORA__.core.invoke(n, a), name, args);
    const pid = app.child.pid;

    const rows = [];
    console.log('| run | load average | curl (s) | curl (MiB/s) | curl CPU (s) | program (s) | program (MiB/s) | program CPU (s) | rate program / curl | CPU program / curl |');
    console.log('|---|---|---|---|---|---|---|---|---|---|');
    for (let run = 1; run <= opts.runs; run++) {
      const load = loadAverage();
      const curlFile = path.join(opts.home, 'curl.bin');
      const curl = timedRun(['curl', '-sf', '-o', curlFile, opts.url]);
      const size = fs.statSync(curlFile).size;
      fs.rmSync(curlFile);

      // What the program spends with nothing to do, over a while as long as curl took.
      const idleSpan = Math.max(curl.seconds, 1);
      const idle0 = cpuSeconds([pid]);
      await sleep(idleSpan * 1000);
      const idleRate = (cpuSeconds([pid]) - idle0) / idleSpan;

      const id = `bench-${run}`;
      const cpu0 = cpuSeconds([pid]);
      const started = performance.now();
      const finished = app.waitForLine(`[下载完成] 任务 ${id} `, { timeout: 600000 }).then(() => performance.now());
      await invoke('start_bili_download', { taskId: id, bvid: BVID, quality: 64 });
      let done = null;
      let task = null;
      finished.then((at) => {
        done = at;
      });
      while (done === null) {
        task = (await invoke('get_bili_download_tasks', {})).find((t) => t.id === id);
        if (task && task.status && task.status.Error) throw new Error('the download failed: ' + task.status.Error);
        await Promise.race([sleep(500), finished]);
      }
      const cpu = cpuSeconds([pid]) - cpu0 - idleRate * ((done - started) / 1000);
      const seconds = (done - started) / 1000;
      const file = path.join(downloads, `${TITLE}_64.mp4`);
      const got = fs.statSync(file).size;
      if (got !== size) throw new Error(`the download has ${got} of ${size} bytes`);
      fs.rmSync(file);
      await invoke('remove_bili_task', { taskId: id });

      const mib = size / 1048576;
      const row = { curl, ours: { seconds, cpu }, rate: curl.seconds / seconds, cpuRatio: cpu / curl.cpu, mib };
      rows.push(row);
      console.log(`| ${run} | ${load} | ${curl.seconds.toFixed(2)} | ${(mib / curl.seconds).toFixed(0)} | ${curl.cpu.toFixed(2)} | ` +
        `${seconds.toFixed(2)} | ${(mib / seconds).toFixed(0)} | ${cpu.toFixed(2)} | ${row.rate.toFixed(2)} | ${row.cpuRatio.toFixed(2)} |`);
    }
    const mib = rows[0].mib;
    const med = (f) => median(rows.map(f));
    console.log(`\n| ${mib.toFixed(0)} MiB, median of ${rows.length} runs | time (s) | MiB/s | CPU (s) |\n|---|---|---|---|`);
    console.log(`| curl | ${med((r) => r.curl.seconds).toFixed(2)} | ${(mib / med((r) => r.curl.seconds)).toFixed(0)} | ${med((r) => r.curl.cpu).toFixed(2)} |`);
    console.log(`| program | ${med((r) => r.ours.seconds).toFixed(2)} | ${(mib / med((r) => r.ours.seconds)).toFixed(0)} | ${med((r) => r.ours.cpu).toFixed(2)} |`);
    // Each run's pair saw about the same load: the ratios are the medians of the pairs'.
    console.log(`| program / curl (median of the runs' ratios) | – | ${med((r) => r.rate).toFixed(2)} | ${med((r) => r.cpuRatio).toFixed(2)} |`);
    console.log(`\nload average after: ${loadAverage()} on ${os.cpus().length} cores`);
  } finally {
    await app.stop();
    api.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});

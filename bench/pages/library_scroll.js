'use strict';
// Benchmark, not a test. The Bilibili downloader's library of downloaded videos in the real
// program's control window, with 1, 10, 100 and 1,000 files in the downloads folder (copies of
// one 1-second H.264 clip): how long until its cards are drawn, then, at rest at the top and
// while it scrolls (by a fixed step every 50 ms, down and back up), the program's memory, the
// CPU of its whole process tree, the frames the page drew and its longest gap between two, and
// how many previews held a source and how many played. Each figure beside its ratio to the
// library of 10 (the anchor) in the same run; a program per library, medians over the rounds.
//
//   memory  private memory (clean and dirty pages no other process maps) of the program's
//           tree, in MiB: at the end of the rest, and the most seen while scrolling;
//   CPU     the tree's CPU time over the sample, in % of one core.
//
//   node bench/pages/library_scroll.js [--counts 1,10,100,1000] [--anchor 10] [--seconds 10]
//     [--settle 3] [--rounds 2]
// under a display; bench/pages/library_scroll.sh runs it under Xvfb at 1920x1080.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { launch } = require('../../tests/e2e/lib/devtools');
const { makeClip, fillDownloads, openBiliDownloader } = require('../../tests/e2e/lib/bili-library');
const { idleCpu, privateKib, median, sleep } = require('../framework/proc');
const { defaults } = require('../shared/short');

function options(argv) {
  const out = defaults({ counts: [1, 10, 100, 1000], anchor: 10, seconds: 10, settle: 3, rounds: 2 },
    { counts: [10, 1000], seconds: 1, settle: 0.5, rounds: 1 });
  for (let i = 0; i < argv.length; i += 2) {
    const [key, value] = [argv[i], argv[i + 1]];
    if (value === undefined) throw new Error('no value for ' + key);
    if (key === '--counts') out.counts = value.split(',').map(Number);
    else if (key === '--anchor') out.anchor = Number(value);
    else if (key === '--seconds') out.seconds = Number(value);
    else if (key === '--settle') out.settle = Number(value);
    else if (key === '--rounds') out.rounds = Number(value);
    else throw new Error('unknown option ' + key);
  }
  if (!out.counts.every((n) => Number.isInteger(n) && n >= 0) || !(out.seconds > 0) || !(out.settle >= 0) || !(out.rounds >= 1)) {
    throw new Error('--counts n,n,... --seconds > 0 --settle >= 0 --rounds >= 1');
  }
  if (!out.counts.includes(out.anchor)) out.counts = [out.anchor, ...out.counts];
  return out;
}

const STEP = 200; // pixels a scroll step, every 50 ms: 4,000 pixels a second, a quick flick
const mib = (kib) => kib / 1024;

// What the library shows: its cards, the previews holding a source, those playing.
const PREVIEWS = `(() => {
  const videos = [...document.querySelectorAll('#libraryGrid video')];
  return {
    cards: document.querySelectorAll('#libraryGrid .video-item').length,
    sourced: videos.filter((v) => v.getAttribute('src')).length,
    playing: videos.filter((v) => !v.paused && v.readyState >= 2).length,
  };
})()`;

// The frames the page draws from now on: their number and the longest gap between two.
const WATCH_FRAMES = `(() => {
  const watch = (window.__benchFrames = { count: 0, longest: 0, last: performance.now() });
  const tick = (t) => {
    watch.count++;
    watch.longest = Math.max(watch.longest, t - watch.last);
    watch.last = t;
    if (!watch.stopped) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  return true;
})()`;
const STOP_FRAMES = '(() => { window.__benchFrames.stopped = true; return window.__benchFrames; })()';

// Scrolls the page by STEP every 50 ms for `seconds`, turning at either end; the most
// previews seen with a source and playing, and the most memory seen, meanwhile.
async function scrollFor(page, pid, seconds) {
  const end = Date.now() + seconds * 1000;
  const most = { sourced: 0, playing: 0, memory: 0 };
  let direction = 1;
  let lastLook = 0;
  while (Date.now() < end) {
    direction = await page.evaluate((step, dir) => {
      const s = document.scrollingElement;
      const bottom = s.scrollHeight - s.clientHeight;
      if ((dir > 0 && s.scrollTop >= bottom) || (dir < 0 && s.scrollTop <= 0)) dir = -dir;
      s.scrollTop += dir * step;
      return dir;
    }, STEP, direction);
    if (Date.now() - lastLook >= 500) {
      lastLook = Date.now();
      const seen = await page.evaluate(PREVIEWS);
      most.sourced = Math.max(most.sourced, seen.sourced);
      most.playing = Math.max(most.playing, seen.playing);
      most.memory = Math.max(most.memory, privateKib(pid));
    }
    await sleep(50);
  }
  return most;
}

async function measure(opts, clip, count) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-library-bench-'));
  fillDownloads(home, clip, count);
  const app = await launch({ home });
  try {
    const { page } = await openBiliDownloader(app, { timeout: 120000 });
    // The cards, drawn by (ms after the page's start), as first seen.
    let drawn;
    for (;;) {
      const [seen, at] = await page.evaluate(`[${PREVIEWS}, performance.now()]`);
      if (seen.cards >= count) {
        drawn = at;
        break;
      }
      await sleep(20);
    }
    const pid = app.child.pid;
    await sleep(opts.settle * 1000);
    await page.evaluate(WATCH_FRAMES);
    const rest = await idleCpu(pid, opts.seconds);
    const restFrames = await page.evaluate(STOP_FRAMES);
    const atRest = await page.evaluate(PREVIEWS);
    const restMemory = privateKib(pid);
    await page.evaluate(WATCH_FRAMES);
    const [scrolling, most] = await Promise.all([idleCpu(pid, opts.seconds), scrollFor(page, pid, opts.seconds)]);
    const scrollFrames = await page.evaluate(STOP_FRAMES);
    const out = {
      drawn,
      restMemory: mib(restMemory),
      restCpu: rest.program,
      restFps: restFrames.count / opts.seconds,
      scrollMemory: mib(Math.max(most.memory, privateKib(pid))),
      scrollCpu: scrolling.program,
      scrollFps: scrollFrames.count / opts.seconds,
      longestGap: scrollFrames.longest,
      sourced: `${atRest.sourced}/${most.sourced}`,
      playing: `${atRest.playing}/${most.playing}`,
    };
    process.stderr.write(`${count} files: cards by ${drawn.toFixed(0)} ms, ${out.restMemory.toFixed(0)} MiB, ` +
      `${out.restCpu.toFixed(1)} % at rest, ${out.scrollCpu.toFixed(1)} % scrolling, playing ${out.playing}\n`);
    return out;
  } finally {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
}

async function main() {
  const opts = options(process.argv.slice(2));
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-library-clip-'));
  try {
    const clip = makeClip(path.join(work, 'clip.mp4'));
    const results = new Map(opts.counts.map((n) => [n, []]));
    for (let round = 0; round < opts.rounds; round++) {
      for (const count of opts.counts) results.get(count).push(await measure(opts, clip, count));
    }
    const med = (count, key) => median(results.get(count).map((r) => r[key]));
    const cell = (count, key, digits = 1) => {
      const value = med(count, key);
      const anchor = med(opts.anchor, key);
      const ratio = count === opts.anchor ? '—' : anchor > 0 ? (value / anchor).toFixed(2) + '×' : '–';
      return `${value.toFixed(digits)} | ${ratio}`;
    };
    console.log(`Control window with the downloader's library, ${opts.seconds} s per sample after ${opts.settle} s, ` +
      `${opts.rounds} round(s), medians; ratios to the library of ${opts.anchor}; CPU in % of one core, ${os.cpus().length} cores, ` +
      `load average ${os.loadavg()[0].toFixed(1)} at the end.\n`);
    console.log('| files | cards drawn by, ms | × | memory at rest, MiB | × | CPU at rest | × | frames/s at rest | ' +
      'memory scrolling (most), MiB | × | CPU scrolling | × | frames/s scrolling | longest frame gap, ms | ' +
      'previews with a source (rest/most scrolling) | playing (rest/most scrolling) |');
    console.log('|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|');
    for (const count of opts.counts) {
      const last = results.get(count)[results.get(count).length - 1];
      console.log(`| ${count} | ${cell(count, 'drawn', 0)} | ${cell(count, 'restMemory', 0)} | ${cell(count, 'restCpu')} | ` +
        `${med(count, 'restFps').toFixed(1)} | ${cell(count, 'scrollMemory', 0)} | ${cell(count, 'scrollCpu')} | ` +
        `${med(count, 'scrollFps').toFixed(1)} | ${med(count, 'longestGap').toFixed(0)} | ${last.sourced} | ${last.playing} |`);
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});

'use strict';
// Benchmark, not a test. Memory of the real program over a long run of a looping video
// wallpaper: every `interval` seconds the RSS, the PSS and the private dirty memory of its
// whole process tree (the program and the web engine's processes), the private dirty
// memory by kind of process, the JS heap of the wallpaper page, and the frames the video
// presented since the last sample, with the load average beside them. PSS shares each library page among the processes
// that map it, the machine's other programs included, so it moves when they come and go;
// private dirty memory (what the tree wrote: heaps, stacks, caches) is the tree's own and
// moves only with it. Each row is printed as it is measured, so a
// run cut short keeps what it measured. At the end the growth after the warm-up: the
// least-squares slope of each figure over the samples from the warm-up on, and the change
// from the first of them to the last.
//
//   node bench/soak/memory_soak.js --video <file.mp4> [--minutes 120] [--interval 60] [--warmup 10]
//     [--bare <binary>]
// under a display; bench/soak/run.sh prepares everything and runs it. With --bare the
// subject is the bare view (bench/bare_view) playing the same file in the same page: what
// the engine's own memory does over the same run, without the program.
// VELMORA_BENCH_SHORT=1: a few seconds, three samples, no warm-up.

const path = require('node:path');
const { processMemory, sleep } = require('../framework/proc');
const { startProgram, startBare, presentedFrames } = require('../framework/subjects');
const { XWatch } = require('../framework/xwatch');
const { defaults } = require('../shared/short');

function options(argv) {
  const out = defaults({ minutes: 120, interval: 60, warmup: 10, video: null, bare: null },
    { minutes: 0.1, interval: 2, warmup: 0 });
  for (let i = 0; i < argv.length; i += 2) {
    const [key, value] = [argv[i], argv[i + 1]];
    if (value === undefined) throw new Error('no value for ' + key);
    if (key === '--minutes') out.minutes = Number(value);
    else if (key === '--interval') out.interval = Number(value);
    else if (key === '--warmup') out.warmup = Number(value);
    else if (key === '--video') out.video = path.resolve(value);
    else if (key === '--bare') out.bare = path.resolve(value);
    else throw new Error('unknown option ' + key);
  }
  if (!out.video) throw new Error('--video <file> is required');
  if (!(out.minutes > 0) || !(out.interval > 0) || !(out.warmup >= 0)) {
    throw new Error('--minutes and --interval must be > 0, --warmup >= 0');
  }
  return out;
}

const mib = (kib) => kib / 1024;
const loadAverage = () => require('node:os').loadavg().map((x) => x.toFixed(1)).join(' ');

// The process kinds shown apart; the rest of the tree's processes are summed as "other".
const KINDS = ['program', 'renderer'];

function sample(pid) {
  const processes = processMemory(pid);
  const sum = (list, key) => list.reduce((total, p) => total + p[key], 0);
  const byKind = Object.fromEntries(KINDS.map((kind) => [kind, sum(processes.filter((p) => p.kind === kind), 'dirty')]));
  byKind.other = sum(processes.filter((p) => !KINDS.includes(p.kind)), 'dirty');
  return { rss: sum(processes, 'rss'), pss: sum(processes, 'pss'), dirty: sum(processes, 'dirty'), byKind, count: processes.length };
}

// Least-squares slope of y over x.
function slope(xs, ys) {
  const n = xs.length;
  const mx = xs.reduce((a, b) => a + b, 0) / n;
  const my = ys.reduce((a, b) => a + b, 0) / n;
  let num = 0;
  let den = 0;
  for (let i = 0; i < n; i++) {
    num += (xs[i] - mx) * (ys[i] - my);
    den += (xs[i] - mx) ** 2;
  }
  return den > 0 ? num / den : 0;
}

function growth(rows, warmup) {
  const after = rows.filter((r) => r.minute >= warmup);
  if (after.length < 2) return [`growth after the ${warmup}-minute warm-up: too few samples (${after.length})`];
  const span = after[after.length - 1].minute - after[0].minute;
  const figures = [['RSS of the tree', (r) => r.rss], ['PSS of the tree', (r) => r.pss], ['private dirty of the tree', (r) => r.dirty],
    ...KINDS.map((kind) => [`private dirty of ${kind}`, (r) => r.byKind[kind]]), ['private dirty of the other processes', (r) => r.byKind.other],
    ['JS heap of the page', (r) => r.heap / 1024]];
  return [
    `Growth after the ${warmup}-minute warm-up, over ${span.toFixed(1)} min (${after.length} samples):`,
    '',
    '| figure | slope (MiB/min) | first to last (MiB) |',
    '|---|---|---|',
    ...figures.map(([name, value]) => {
      const ys = after.map((r) => mib(value(r)));
      const per = slope(after.map((r) => r.minute), ys);
      return `| ${name} | ${per >= 0 ? '+' : ''}${per.toFixed(3)} | ${ys[ys.length - 1] - ys[0] >= 0 ? '+' : ''}${(ys[ys.length - 1] - ys[0]).toFixed(1)} |`;
    }),
  ];
}

(async () => {
  const opts = options(process.argv.slice(2));
  console.log(`Memory of ${opts.bare ? 'the bare view' : 'the program'} looping ${path.basename(opts.video)} as its wallpaper: ${opts.minutes} min, ` +
    `a sample every ${opts.interval} s, warm-up ${opts.warmup} min; flags \`${process.env.QTWEBENGINE_CHROMIUM_FLAGS || '(none)'}\`; ` +
    `${require('node:os').cpus().length} cores`);
  const watch = new XWatch();
  await watch.ready();
  const subject = opts.bare ? await startBare(watch, opts.bare, { video: opts.video }) : await startProgram(watch, { video: opts.video });
  const rows = [];
  try {
    await subject.page.waitFor('document.getElementById("local-video-player").currentTime > 1', { timeout: 30000 });
    const frames = await presentedFrames(subject.page);
    if (!frames) throw new Error('the wallpaper page shows no video');
    console.log('');
    console.log('| minute | load average | processes | RSS of the tree (MiB) | PSS of the tree (MiB) | private dirty of the tree (MiB) | ' +
      `${KINDS.map((k) => `private dirty ${k} (MiB)`).join(' | ')} | private dirty other (MiB) | JS heap of the page (MiB) | frames presented /s |`);
    console.log(`|${Array(9 + KINDS.length).fill('---').join('|')}|`);
    // Stopped early (SIGINT, SIGTERM), it still stops the program and gives the growth so far.
    let stopping = false;
    const stopped = new Promise((resolve) => {
      for (const signal of ['SIGINT', 'SIGTERM']) process.once(signal, () => { stopping = true; resolve(); });
    });
    const started = performance.now();
    let lastFrames = 0;
    let lastAt = started;
    for (;;) {
      const now = performance.now();
      const minute = (now - started) / 60000;
      const presented = await frames();
      const fps = now > lastAt ? (presented - lastFrames) / ((now - lastAt) / 1000) : null;
      [lastFrames, lastAt] = [presented, now];
      const heap = await subject.page.evaluate('performance.memory.usedJSHeapSize');
      const row = { minute, heap, ...sample(subject.pid) };
      rows.push(row);
      console.log(`| ${minute.toFixed(1)} | ${loadAverage()} | ${row.count} | ${mib(row.rss).toFixed(1)} | ${mib(row.pss).toFixed(1)} | ` +
        `${mib(row.dirty).toFixed(1)} | ` +
        `${KINDS.map((k) => mib(row.byKind[k]).toFixed(1)).join(' | ')} | ${mib(row.byKind.other).toFixed(1)} | ` +
        `${(row.heap / 1048576).toFixed(1)} | ` +
        `${rows.length > 1 ? fps.toFixed(1) : '–'} |`);
      if (minute >= opts.minutes || stopping) break;
      await Promise.race([stopped,
        sleep(Math.min(opts.interval * 1000, Math.max(0, opts.minutes * 60000 - (performance.now() - started))) || 1)]);
      if (stopping) break;
    }
  } finally {
    await subject.stop();
    watch.stop();
  }
  console.log('\n' + growth(rows, opts.warmup).join('\n'));
})().catch((e) => {
  console.error(e);
  process.exit(1);
});

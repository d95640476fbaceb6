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
// The anchor runs beside it all along, on an X display of its own: the bare view
// (bench/bare_view) playing the same file in the same page, what the engine's own memory
// does over the same time on the same machine. Each row gives both, with the ratio of the
// trees' private dirty memory; the growth, both slopes and their difference (a ratio of two
// slopes near zero would say nothing).
//
//   node bench/soak/memory_soak.js --video <file.mp4> --bare <binary> [--minutes 120] [--interval 60]
//     [--warmup 10]
// under a display; bench/soak/run.sh prepares everything and runs it.
// VELMORA_BENCH_SHORT=1: a few seconds, three samples, no warm-up.

const path = require('node:path');
const { processMemory, sleep } = require('../framework/proc');
const { startProgram, startBare, presentedFrames } = require('../framework/subjects');
const { XWatch } = require('../framework/xwatch');
const { startXvfb } = require('../../tests/e2e/lib/display');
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
  if (!out.video || !out.bare) throw new Error('--video <file> and --bare <binary> are required');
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

const FIGURES = [['RSS of the tree', (r) => r.rss], ['PSS of the tree', (r) => r.pss], ['private dirty of the tree', (r) => r.dirty],
  ...KINDS.map((kind) => [`private dirty of ${kind}`, (r) => r.byKind[kind]]), ['private dirty of the other processes', (r) => r.byKind.other],
  ['JS heap of the page', (r) => r.heap / 1024]];

const signed = (x, digits) => `${x >= 0 ? '+' : ''}${x.toFixed(digits)}`;

function growth(rows, warmup) {
  const after = rows.filter((r) => r.minute >= warmup);
  if (after.length < 2) return [`growth after the ${warmup}-minute warm-up: too few samples (${after.length})`];
  const span = after[after.length - 1].minute - after[0].minute;
  const minutes = after.map((r) => r.minute);
  const change = (ys) => ys[ys.length - 1] - ys[0];
  return [
    `Growth after the ${warmup}-minute warm-up, over ${span.toFixed(1)} min (${after.length} samples), the program beside the bare view:`,
    '',
    '| figure | program slope (MiB/min) | bare view slope (MiB/min) | program − bare view (MiB/min) | program first to last (MiB) | bare view first to last (MiB) |',
    '|---|---|---|---|---|---|',
    ...FIGURES.map(([name, value]) => {
      const ours = after.map((r) => mib(value(r.program)));
      const bare = after.map((r) => mib(value(r.bare)));
      const [a, b] = [slope(minutes, ours), slope(minutes, bare)];
      return `| ${name} | ${signed(a, 3)} | ${signed(b, 3)} | ${signed(a - b, 3)} | ${signed(change(ours), 1)} | ${signed(change(bare), 1)} |`;
    }),
  ];
}

// A playing subject's sampler: its memory, its page's heap and the frames presented since
// the last call.
async function sampler(subject) {
  await subject.page.waitFor('document.getElementById("local-video-player").currentTime > 1', { timeout: 30000 });
  const frames = await presentedFrames(subject.page);
  if (!frames) throw new Error('the wallpaper page shows no video');
  let last = null;
  return async () => {
    const [presented, at] = [await frames(), performance.now()];
    const fps = last && at > last.at ? (presented - last.presented) / ((at - last.at) / 1000) : null;
    last = { presented, at };
    const heap = await subject.page.evaluate('performance.memory.usedJSHeapSize');
    return { heap, fps, ...sample(subject.pid) };
  };
}

(async () => {
  const opts = options(process.argv.slice(2));
  console.log(`Memory of the program looping ${path.basename(opts.video)} as its wallpaper, the bare view playing it beside it: ` +
    `${opts.minutes} min, a sample every ${opts.interval} s, warm-up ${opts.warmup} min; flags ` +
    `\`${process.env.QTWEBENGINE_CHROMIUM_FLAGS || '(none)'}\`; ${require('node:os').cpus().length} cores`);
  const watch = new XWatch();
  await watch.ready();
  const display = await startXvfb();
  const bareWatch = new XWatch({ display });
  await bareWatch.ready();
  const subjects = [];
  const rows = [];
  try {
    subjects.push(await startProgram(watch, { video: opts.video }));
    subjects.push(await startBare(bareWatch, opts.bare, { video: opts.video, env: { DISPLAY: display } }));
    const samplers = await Promise.all(subjects.map(sampler));
    console.log('');
    console.log('| minute | load average | processes | RSS of the tree (MiB) | PSS of the tree (MiB) | private dirty of the tree (MiB) | ' +
      `${KINDS.map((k) => `private dirty ${k} (MiB)`).join(' | ')} | private dirty other (MiB) | JS heap of the page (MiB) | frames presented /s | ` +
      'bare view: processes | bare view: PSS (MiB) | bare view: private dirty (MiB) | bare view: JS heap (MiB) | bare view: frames /s | ' +
      'private dirty program / bare view |');
    console.log(`|${Array(15 + KINDS.length).fill('---').join('|')}|`);
    // Stopped early (SIGINT, SIGTERM), it still stops the program and gives the growth so far.
    let stopping = false;
    const stopped = new Promise((resolve) => {
      for (const signal of ['SIGINT', 'SIGTERM']) process.once(signal, () => { stopping = true; resolve(); });
    });
    const started = performance.now();
    const fps = (x) => (x === null ? '–' : x.toFixed(1));
    for (;;) {
      const minute = (performance.now() - started) / 60000;
      const [program, bare] = await Promise.all(samplers.map((next) => next()));
      rows.push({ minute, program, bare });
      const row = program;
      console.log(`| ${minute.toFixed(1)} | ${loadAverage()} | ${row.count} | ${mib(row.rss).toFixed(1)} | ${mib(row.pss).toFixed(1)} | ` +
        `${mib(row.dirty).toFixed(1)} | ` +
        `${KINDS.map((k) => mib(row.byKind[k]).toFixed(1)).join(' | ')} | ${mib(row.byKind.other).toFixed(1)} | ` +
        `${(row.heap / 1048576).toFixed(1)} | ${fps(row.fps)} | ` +
        `${bare.count} | ${mib(bare.pss).toFixed(1)} | ${mib(bare.dirty).toFixed(1)} | ${(bare.heap / 1048576).toFixed(1)} | ${fps(bare.fps)} | ` +
        `${(row.dirty / bare.dirty).toFixed(2)} |`);
      if (minute >= opts.minutes || stopping) break;
      await Promise.race([stopped,
        sleep(Math.min(opts.interval * 1000, Math.max(0, opts.minutes * 60000 - (performance.now() - started))) || 1)]);
      if (stopping) break;
    }
  } finally {
    await Promise.all(subjects.map((s) => s.stop()));
    watch.stop();
    bareWatch.stop();
  }
  console.log('\n' + growth(rows, opts.warmup).join('\n'));
})().catch((e) => {
  console.error(e);
  process.exit(1);
});

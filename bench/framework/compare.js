'use strict';
// Benchmark, not a test. The real program against a bare QWebEngineView program
// (bench/bare_view) that shows the same wallpaper page in the same kind of window
// (frameless, translucent, full screen) beside a hidden second window showing
// the control page, as the program's hidden control window does. Every run
// starts the subject fresh; the subjects alternate run by run.
//
//   start  time from starting the process until the wallpaper page has fired
//          its load event and its window is shown at full screen (the later of
//          the two; the X server tells when the window got there); then,
//          `settle` seconds later, the proportional memory (PSS, from
//          smaps_rollup) of the whole process tree, its private memory, and the
//          plain sum of its resident sets for comparison (which counts shared
//          pages once per process).
//   video  idle CPU of a looping video wallpaper (the same file): the program,
//          the bare view playing it in the same page, and a dedicated player
//          (mpv, full screen) with its default output and with plain X11 output;
//          CPU of the process tree and of the X server, frames the page presented.
//   flags  for each set of engine flags (QTWEBENGINE_CHROMIUM_FLAGS), the
//          program with the video wallpaper: its idle CPU and frames, then which
//          WebGL contexts its wallpaper page gets and the time of one full-screen
//          shader frame.
// Each section ends with the program's figures over its anchor's in the same runs (the
// bare view; mpv; the flags in use), the median of the runs' ratios: a share of a core
// says more about the machine than a ratio does.
//
//   node bench/framework/compare.js --bare <binary> --video <file.mp4>
//     [--runs 5] [--settle 10] [--window 15] [start] [video] [flags]
// VELMORA_BENCH_SHORT=1: one run, a 1 s settle, 2 s windows after 1 s of playing, and of
// the flag sets only the one in use;
// under a display, with the flags to use in QTWEBENGINE_CHROMIUM_FLAGS;
// bench/framework/run.sh prepares everything and runs it.

const path = require('node:path');
const { pssKib, rssKib, privateKib, idleCpu, median, sleep } = require('./proc');
const { startProgram, startBare, startPlayer, presentedFrames } = require('./subjects');
const { XWatch } = require('./xwatch');
const { webglProbe } = require('./webgl_probe');
const { SHORT, defaults } = require('../shared/short');

// The flag sets measured by `flags`; the one in use comes first.
const FLAG_SETS = [
  '--disable-gpu',
  '',
  '--ignore-gpu-blocklist',
  '--ignore-gpu-blocklist --disable-gpu-compositing',
  '--use-gl=egl --ignore-gpu-blocklist',
  '--use-gl=swiftshader',
  '--enable-unsafe-swiftshader',
  '--use-gl=angle --use-angle=swiftshader',
  '--use-gl=angle --use-angle=swiftshader --enable-unsafe-swiftshader',
].map((set) => `${set} --disable-background-networking`.trim());

function options(argv) {
  const out = defaults({ runs: 5, settle: 10, window: 15, warm: 5, bare: null, video: null, sections: [] },
    { runs: 1, settle: 1, window: 2, warm: 1 });
  for (let i = 0; i < argv.length; i++) {
    const key = argv[i];
    if (['start', 'video', 'flags'].includes(key)) {
      out.sections.push(key);
      continue;
    }
    const value = argv[++i];
    if (value === undefined) throw new Error('no value for ' + key);
    if (key === '--runs') out.runs = Number(value);
    else if (key === '--settle') out.settle = Number(value);
    else if (key === '--window') out.window = Number(value);
    else if (key === '--bare') out.bare = path.resolve(value);
    else if (key === '--video') out.video = path.resolve(value);
    else throw new Error('unknown option ' + key);
  }
  if (!out.bare || !out.video) throw new Error('--bare <binary> and --video <file> are required');
  if (!(out.runs > 0) || !(out.settle >= 0) || !(out.window > 0)) {
    throw new Error('--runs and --window must be > 0, --settle >= 0');
  }
  if (!out.sections.length) out.sections = ['start', 'video', 'flags'];
  return out;
}

const fixed = (x, digits = 0) => (x === null || x === undefined ? '–' : x.toFixed(digits));

// The median of run-by-run ratios of a subject's figures to its anchor's: the two of each
// run ran one right after the other and saw about the same load. Runs either lacks count
// for nothing.
function ratioOfRuns(values = [], anchor = []) {
  return median(values.map((v, i) => (v === null || v === undefined || !anchor[i] ? null : v / anchor[i])));
}
const mib = (kib) => fixed(kib / 1024);

// Runs `one(subject, run)` for every subject, run by run in turn, and gathers
// each subject's figures by name.
async function alternate(runs, subjects, one) {
  const out = new Map(subjects.map((s) => [s, {}]));
  for (let run = 0; run < runs; run++) {
    for (const subject of subjects) {
      const figures = await one(subject, run);
      for (const [name, value] of Object.entries(figures)) {
        (out.get(subject)[name] = out.get(subject)[name] || []).push(value);
      }
    }
  }
  return out;
}

function table(header, rows) {
  return [
    `| ${header.join(' | ')} |`,
    `|${header.map(() => '---').join('|')}|`,
    ...rows.map((r) => `| ${r.join(' | ')} |`),
  ].join('\n');
}

async function start(opts, watch) {
  const subjects = ['program', 'bare view'];
  const results = await alternate(opts.runs, subjects, async (name) => {
    const subject = name === 'program' ? await startProgram(watch) : await startBare(watch, opts.bare);
    try {
      await sleep(opts.settle * 1000);
      const { ms, loaded, full } = subject.point;
      return { ms, loaded, full, pss: pssKib(subject.pid), own: privateKib(subject.pid), rss: rssKib(subject.pid) };
    } finally {
      await subject.stop();
    }
  });
  const m = (s, k) => median(results.get(s)[k]);
  const rows = subjects.map((s) => [s, fixed(m(s, 'ms')), fixed(m(s, 'loaded')), fixed(m(s, 'full')),
    mib(m(s, 'pss')), mib(m(s, 'own')), mib(m(s, 'rss'))]);
  const ratio = (k) => fixed(ratioOfRuns(results.get('program')[k], results.get('bare view')[k]), 2);
  rows.push(['program / bare (median of the runs\' ratios)', ratio('ms'), ratio('loaded'), ratio('full'), ratio('pss'), ratio('own'), ratio('rss')]);
  return [
    `Start until the wallpaper page has loaded and its window is shown at full screen, and memory ${opts.settle} s later ` +
      `(median of ${opts.runs} runs each, alternating)`,
    '',
    table(['', 'start to the point (ms)', 'page loaded (ms)', 'window at full screen (ms)', 'PSS of the tree (MiB)',
      'private (MiB)', 'RSS summed (MiB)'], rows),
  ].join('\n');
}

// Idle CPU and frames of a playing subject over the measuring window: for a web view
// the frames its video presented (requestVideoFrameCallback's count, which leaves the
// dropped ones out), for the player the frames it showed by its own drop counter.
async function playing(subject, opts) {
  if (subject.page) {
    await subject.page.waitFor('document.getElementById("local-video-player").currentTime > 1', { timeout: 30000 });
  }
  await sleep(opts.warm * 1000);
  const presented = subject.page ? await presentedFrames(subject.page) : null;
  const before = subject.frames ? await subject.frames() : null;
  const cpu = await idleCpu(subject.pid, opts.window);
  let fps = null;
  if (presented) fps = (await presented()) / opts.window;
  if (before) {
    const after = await subject.frames();
    const seconds = (after.at - before.at) / 1000;
    fps = after.fps === null ? null : after.fps - (after.dropped - before.dropped) / seconds;
  }
  return { cpu: cpu.program, x: cpu.xserver, fps, pss: pssKib(subject.pid) };
}

async function video(opts, watch) {
  const subjects = ['program', 'bare view', 'mpv', 'mpv --vo=x11'];
  const starts = {
    program: () => startProgram(watch, { video: opts.video }),
    'bare view': () => startBare(watch, opts.bare, { video: opts.video }),
    mpv: () => startPlayer(watch, opts.video),
    'mpv --vo=x11': () => startPlayer(watch, opts.video, { vo: 'x11' }),
  };
  const results = await alternate(opts.runs, subjects, async (name) => {
    const subject = await starts[name]();
    try {
      return await playing(subject, opts);
    } finally {
      await subject.stop();
    }
  });
  const m = (s, k) => median(results.get(s)[k]);
  const rows = subjects.map((s) => [s, fixed(m(s, 'cpu')), fixed(m(s, 'x')), fixed(m(s, 'fps'), 1), mib(m(s, 'pss'))]);
  for (const anchor of ['bare view', 'mpv', 'mpv --vo=x11']) {
    const ratio = (k) => fixed(ratioOfRuns(results.get('program')[k], results.get(anchor)[k]), 2);
    rows.push([`program / ${anchor} (median of the runs' ratios)`, ratio('cpu'), ratio('x'), ratio('fps'), ratio('pss')]);
  }
  return [
    `Idle CPU of the looping video wallpaper, ${path.basename(opts.video)} (median of ${opts.runs} runs each, alternating; ` +
      `${opts.window} s window after ${opts.warm} s of playing; percent of one core)`,
    '',
    table(['', 'CPU of the tree (%)', 'CPU of the X server (%)', 'frames presented /s', 'PSS (MiB)'], rows),
  ].join('\n');
}

async function flags(opts, watch) {
  const sets = [process.env.QTWEBENGINE_CHROMIUM_FLAGS || '', ...(SHORT ? [] : FLAG_SETS)]
    .filter((set, i, all) => all.indexOf(set) === i);
  // A set the program fails to start with is tried once: its time-outs are long.
  const failing = new Set();
  const results = await alternate(opts.runs, sets, async (set) => {
    if (failing.has(set)) return {};
    let subject;
    try {
      subject = await startProgram(watch, { video: opts.video, env: { QTWEBENGINE_CHROMIUM_FLAGS: set } });
    } catch (e) {
      // The engine's own error, when it printed one, says more than the time-out.
      const lines = e.message.split('\n');
      const engine = lines.find((line) => /:ERROR:/.test(line));
      failing.add(set);
      return { failed: (engine ? engine.replace(/^\[[^\]]*\]\s*/, '') : lines[0]).slice(0, 100) };
    }
    try {
      const figures = await playing(subject, opts);
      // After the idle figures: a context kept open costs CPU.
      const gl = await subject.page.evaluate(webglProbe, 1920, 1080, 20);
      return { ...figures, gl };
    } finally {
      await subject.stop();
    }
  });
  const inUse = results.get(sets[0]);
  const rows = sets.map((set) => {
    const r = results.get(set);
    const ok = (r.cpu || []).filter((x) => x !== undefined);
    const gl = r.gl || [];
    const failed = (r.failed || []).filter(Boolean);
    // Whether the runs got the context, and the median of their frame times.
    const context = (kind) => {
      if (!gl.length) return '–';
      const got = gl.filter((g) => g[kind]);
      if (!got.length) return 'no';
      return `${got.length === gl.length ? 'yes' : `${got.length} of ${gl.length} runs`}, ` +
        `${fixed(median(got.map((g) => g[kind].frameMs)), 1)} ms`;
    };
    const renderer = gl.map((g) => (g.webgl2 || g.webgl || {}).renderer).find(Boolean);
    return [
      `\`${set || '(none)'}\``,
      ok.length ? fixed(median(ok)) : `no wallpaper page: ${failed[0]}`,
      fixed(ratioOfRuns(r.cpu, inUse.cpu), 2),
      fixed(median(r.x || [])), fixed(median(r.fps || []), 1),
      context('webgl'), context('webgl2'),
      renderer || '–',
    ];
  });
  return [
    `Engine flags under this display: the program with the video wallpaper (median of ${opts.runs} runs each, alternating; ` +
      `${opts.window} s window), then WebGL in its wallpaper page (one full-screen shader frame at 1920x1080: median of 20 frames, then of the runs)`,
    '',
    table(['flags', 'CPU of the tree (%)', 'CPU vs the flags in use', 'CPU of the X server (%)', 'frames /s', 'WebGL 1', 'WebGL 2',
      'renderer'], rows),
  ].join('\n');
}

(async () => {
  const opts = options(process.argv.slice(2));
  const sections = { start, video, flags };
  console.log(`flags in use: \`${process.env.QTWEBENGINE_CHROMIUM_FLAGS || '(none)'}\`, ${process.env.DISPLAY ? 'display ' + process.env.DISPLAY : 'no display'}`);
  const watch = new XWatch();
  await watch.ready();
  try {
    for (const name of opts.sections) console.log('\n' + (await sections[name](opts, watch)));
  } finally {
    watch.stop();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});

'use strict';
// Benchmark, not a test. In the real program: from the moment the control page is
// asked to call save_config with a display address until the wallpaper page's
// frame fires its load event. The floor: the same page in a bare QWebEngineView
// (bench/bare_view) of the same size, until its load event: loaded into a frame the
// way the wallpaper page does it, and navigated to as the view's own page, read
// from memory through a bare scheme handler (the same kind of source as the
// program's embedded pages) or from its file.
// Each load starts on this process's clock and ends at the load event on the
// page's (both wall clocks, about a millisecond apart): the DevTools message that
// reports a load can wait behind the drawing of a large window, so the time it
// reaches us is shown apart.
// Every sample alternates between two addresses of the same page (differing in
// their query) so that each one is a real new load.
//
// The benchmark runs once with the wallpaper window at the size the program gives it
// and once with it resized to the screen through the X server (xdotool), as it is on a
// real desktop, when it does not fill the screen already.
//
//   node bench/pages/display_load.js --bare-view <binary> [--saves 30] [--warmup 3]
//     [--gap 200] [--page about.html]
// under a display; bench/pages/run.sh builds what it needs and runs it.

const { execFileSync } = require('node:child_process');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { launch, REPO } = require('../../tests/e2e/lib/devtools');
const { programWindows } = require('../../tests/e2e/lib/x11');
const { defaults } = require('../shared/short');

const FRONTEND = path.join(REPO, 'frontend');

function options(argv) {
  const out = defaults({ saves: 30, warmup: 3, gap: 200, page: 'about.html', bareView: null }, { saves: 2, warmup: 0 });
  for (let i = 0; i < argv.length; i += 2) {
    const [key, value] = [argv[i], argv[i + 1]];
    if (value === undefined) throw new Error('no value for ' + key);
    if (key === '--saves') out.saves = Number(value);
    else if (key === '--warmup') out.warmup = Number(value);
    else if (key === '--gap') out.gap = Number(value);
    else if (key === '--page') out.page = value;
    else if (key === '--bare-view') out.bareView = path.resolve(value);
    else throw new Error('unknown option ' + key);
  }
  if (!out.bareView) throw new Error('--bare-view <binary> is required');
  if (!(out.saves > 0) || !(out.warmup >= 0) || !(out.gap >= 0)) {
    throw new Error('--saves must be > 0, --warmup and --gap >= 0');
  }
  return out;
}

const now = () => Number(process.hrtime.bigint()) / 1e6;
// Wall-clock milliseconds, comparable with a page's performance.timeOrigin +
// performance.now() (other processes: about a millisecond apart).
const epoch = () => performance.timeOrigin + performance.now();
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const round = (x) => Math.round(x * 10) / 10;

function stats(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  // Nearest rank.
  const at = (q) => sorted[Math.max(0, Math.ceil(q * sorted.length) - 1)];
  return {
    median: round(at(0.5)), p90: round(at(0.9)), min: round(sorted[0]), max: round(sorted[sorted.length - 1]),
  };
}

// The two addresses of one page, used in turn.
const variant = (i) => `view=${(i % 2) + 1}`;

// Resolves with the time of the first protocol event `method` whose params pass
// `test`, and the params; rejects after `timeout` ms.
function nextEvent(page, method, test, timeout = 15000) {
  return new Promise((resolve, reject) => {
    let done = false;
    const timer = setTimeout(() => {
      done = true;
      reject(new Error(`no ${method} in ${timeout} ms`));
    }, timeout);
    page.on(method, (params) => {
      if (done || !test(params)) return;
      done = true;
      clearTimeout(timer);
      resolve({ at: now(), params });
    });
  });
}

const viewport = (page) => page.evaluate(() => ({
  width: innerWidth, height: innerHeight, screenWidth: screen.width, screenHeight: screen.height,
}));

// Resizes the program's one shown window the size of `page`'s viewport (the
// wallpaper window) to fill the screen, unless it fills it already.
async function fillScreen(app, page) {
  const before = await viewport(page);
  if (before.width === before.screenWidth && before.height === before.screenHeight) return;
  const ids = programWindows(app.child.pid);
  const matching = ids.filter((id) => {
    const info = execFileSync('xwininfo', ['-id', String(id)]).toString();
    return info.includes(`Width: ${before.width}\n`) && info.includes(`Height: ${before.height}\n`);
  });
  if (matching.length !== 1) throw new Error(`expected one ${before.width}x${before.height} window, found ${matching.length}`);
  execFileSync('xdotool', ['windowmove', String(matching[0]), '0', '0']);
  execFileSync('xdotool', ['windowsize', String(matching[0]), String(before.screenWidth), String(before.screenHeight)]);
  await page.waitFor(`innerWidth === ${before.screenWidth} && innerHeight === ${before.screenHeight}`);
}

// Reports each load event of a frame of id `id` in `page` through a binding: the
// address it loaded, when (wall clock) the event came and the frame document's
// navigation started, and the document's own navigation timing.
async function watchFrame(page, id) {
  await page.send('Runtime.addBinding', { name: '__benchFrameLoaded' });
  await page.evaluate((frameId) => {
    // Caught on its way down to any frame of that id: the page may put a new frame in the
    // old one's place for each address.
    document.addEventListener('load', (event) => {
      const frame = event.target;
      if (frame.id !== frameId) return;
      const loadAt = performance.timeOrigin + performance.now();
      let href = '';
      let started = null;
      let ownLoad = null;
      try {
        href = frame.contentWindow.location.href;
        started = frame.contentWindow.performance.timeOrigin;
        const entry = frame.contentWindow.performance.getEntriesByType('navigation')[0];
        if (entry) ownLoad = entry.loadEventStart - entry.startTime;
      } catch (e) {
        href = 'unreadable: ' + e.message;
      }
      window.__benchFrameLoaded(JSON.stringify({ href, loadAt, started, ownLoad }));
    }, true);
    return true;
  }, id);
}

// The next load of the watched frame whose address ends with `suffix`.
async function frameLoaded(page, suffix) {
  const { at, params } = await nextEvent(page, 'Runtime.bindingCalled', (p) =>
    p.name === '__benchFrameLoaded' && JSON.parse(p.payload).href.endsWith(suffix));
  const { loadAt, started, ownLoad } = JSON.parse(params.payload);
  return { at, loadAt, started, ownLoad };
}

// Collects samples after the warm-up: `one(i)` times load i and returns its
// figures by name ({ total, started, ownLoad, ... }), each gathered into a list.
// Each load starts `gap` ms after the last one ended, once the view has drawn
// it, so that no load waits on the last one's painting.
async function sample(opts, one) {
  const out = {};
  for (let i = 0; i < opts.warmup + opts.saves; i++) {
    await sleep(opts.gap);
    const figures = await one(i);
    if (i < opts.warmup) continue;
    for (const [name, value] of Object.entries(figures)) {
      if (typeof value !== 'number') continue;
      (out[name] = out[name] || []).push(value);
    }
  }
  return out;
}

// The real program: save_config from the control page, load event of the
// wallpaper page's frame.
async function measureProgram(opts, { fill }) {
  const app = await launch();
  try {
    await app.waitForLine('壁纸窗口设置完成', { timeout: 30000 });
    const control = await app.page('/control/index.html');
    const wallpaper = await app.page('/wallpaper/index.html');
    await control.waitFor('document.readyState === "complete"');
    await wallpaper.waitFor('document.readyState === "complete"');
    if (fill) await fillScreen(app, wallpaper);
    const { width, height } = await viewport(wallpaper);
    await watchFrame(wallpaper, 'wallpaper-iframe');
    // When the wallpaper page hears the change: a listener next to its own.
    await wallpaper.evaluate(() => window.__VELMORA__.event.listen('config-changed', () => {
      window.__benchHeard = performance.timeOrigin + performance.now();
    }).then(() => true));
    const record = await control.evaluate(() => window.__VELMORA__.core.invoke('get_config'));
    const samples = await sample(opts, async (i) => {
      const address = `${opts.page}?${variant(i)}`;
      const newConfig = { ...record, wallpaper_type: 'clock', wallpaper_url: `../${address}` };
      const loaded = frameLoaded(wallpaper, `/${address}`);
      const [t0, e0] = [now(), epoch()];
      await control.evaluate((c) => window.__VELMORA__.core.invoke('save_config', { newConfig: c }), newConfig);
      const answered = now() - t0;
      const { at, loadAt, started, ownLoad } = await loaded;
      const heard = await wallpaper.evaluate('window.__benchHeard');
      return {
        total: loadAt - e0, answered, heard: heard - e0, started: started - e0, ownLoad, reported: at - t0,
      };
    });
    return { size: `${width}x${height}`, ...samples };
  } finally {
    await app.stop();
  }
}

// The floor: a bare web view of `size` showing the same page. `kind` "frame":
// read from memory into a frame filling the view, its address set by script as
// the wallpaper page does; "memory" and "file": the view itself navigated to it,
// from memory or from its file.
async function measureFloor(opts, kind, size) {
  const app = await launch({
    binary: opts.bareView,
    args: ['--size', size, ...(kind === 'file' ? [] : ['--serve', FRONTEND])],
  });
  try {
    const view = await app.page(() => true);
    await view.waitFor('document.readyState === "complete"');
    const { width, height } = await viewport(view);
    if (`${width}x${height}` !== size) throw new Error(`the bare view is ${width}x${height}, not ${size}`);
    if (kind === 'frame') {
      await view.send('Page.navigate', { url: 'bench://localhost/frame-host.html' });
      await view.waitFor('document.readyState === "complete" && !!document.getElementById("frame")');
      await watchFrame(view, 'frame');
      return await sample(opts, async (i) => {
        const address = `${opts.page}?${variant(i)}`;
        const loaded = frameLoaded(view, `/${address}`);
        const [t0, e0] = [now(), epoch()];
        await view.evaluate((a) => { document.getElementById('frame').src = a; return true; }, address);
        const { at, loadAt, started, ownLoad } = await loaded;
        return { total: loadAt - e0, started: started - e0, ownLoad, reported: at - t0 };
      });
    }
    const base = kind === 'memory'
      ? `bench://localhost/${opts.page}`
      : pathToFileURL(path.join(FRONTEND, opts.page)).href;
    return await sample(opts, async (i) => {
      const url = `${base}?${variant(i)}`;
      const loaded = nextEvent(view, 'Page.loadEventFired', () => true);
      const [t0, e0] = [now(), epoch()];
      const navigated = await view.send('Page.navigate', { url });
      if (navigated.errorText) throw new Error(`${url}: ${navigated.errorText}`);
      const { at } = await loaded;
      const state = await view.evaluate(() => {
        const entry = performance.getEntriesByType('navigation')[0];
        return {
          href: location.href,
          started: performance.timeOrigin,
          loadAt: performance.timeOrigin + entry.loadEventStart,
          ownLoad: entry.loadEventStart - entry.startTime,
        };
      });
      if (state.href !== url) throw new Error(`loaded ${state.href}, not ${url}`);
      return {
        total: state.loadAt - e0, started: state.started - e0, ownLoad: state.ownLoad, reported: at - t0,
      };
    });
  } finally {
    await app.stop();
  }
}

const FLOORS = [
  ['frame', 'floor: bare view, frame src set, from memory'],
  ['memory', 'floor: bare view navigated, from memory'],
  ['file', 'floor: bare view navigated, from the file'],
];

async function compare(opts, fill) {
  const program = await measureProgram(opts, { fill });
  const floors = {};
  for (const [kind] of FLOORS) floors[kind] = await measureFloor(opts, kind, program.size);
  return { size: program.size, fill, program, floors };
}

function report(opts, runs) {
  const row = (label, samples) => {
    const s = stats(samples);
    return `| ${label} | ${s.median} | ${s.p90} | ${s.min} | ${s.max} |`;
  };
  const lines = [
    `page ${opts.page}, display addresses ../${opts.page}?${variant(0)} and ?${variant(1)} in turn,`,
    `${opts.saves} samples each after ${opts.warmup} warm-up loads, ${opts.gap} ms apart; milliseconds`,
  ];
  for (const run of runs) {
    lines.push('', `wallpaper window ${run.size} (${run.fill ? 'resized to the screen' : 'as the program leaves it'})`, '',
      '| | median | p90 | min | max |', '|---|---|---|---|---|',
      row('program: save_config -> frame load event', run.program.total),
      row('… save_config answered', run.program.answered),
      row('… config-changed heard by the wallpaper page', run.program.heard),
      row('… frame navigation started', run.program.started),
      row('… frame document: navigation start -> load', run.program.ownLoad),
      row('… load reported to the driver', run.program.reported));
    for (const [kind, label] of FLOORS) {
      lines.push(row(`${label} -> load`, run.floors[kind].total),
        row('… navigation started', run.floors[kind].started),
        row('… document: navigation start -> load', run.floors[kind].ownLoad),
        row('… load reported to the driver', run.floors[kind].reported));
    }
    const p = stats(run.program.total);
    lines.push('');
    for (const [kind] of FLOORS) {
      const f = stats(run.floors[kind].total);
      lines.push(`ratio program / ${kind} floor: median ${(p.median / f.median).toFixed(2)}, p90 ${(p.p90 / f.p90).toFixed(2)}`);
    }
  }
  return lines.join('\n');
}

(async () => {
  const opts = options(process.argv.slice(2));
  const runs = [await compare(opts, false), await compare(opts, true)];
  console.log(report(opts, runs));
})().catch((e) => {
  console.error(e);
  process.exit(1);
});

'use strict';
// Benchmark, not a test. Where the time of one large command argument goes, and
// how long the other window's calls wait meanwhile: the framework's probe program
// with two windows; the control page sends one argument of the given size to a
// command that notes when the call reached the program and how long reading its
// JSON took, while the wallpaper page calls a small command every 10 ms.
//
//   stringify  the page turning the argument into text
//   transport  from the page's send until the program's command runs
//   read       the command reading the argument's JSON (nlohmann, on the loop)
//   answer     from the command until the page has the answer
//   stall      the longest wait of one of the other window's calls meanwhile
//
// and their anchors in the same run: the page reading the same text back with its own
// JSON.parse (the engine's work on the same bytes), and the other window's median wait
// for its small command: total / parse and stall / median wait travel between machines.
//
//   node bench/framework/large_args.js [--mb 10] [--runs 3]
// under a display, with the engine flags in QTWEBENGINE_CHROMIUM_FLAGS;
// bench/framework/large_args.sh runs it under Xvfb (it builds nothing: run
// scripts/build.sh first). VELMORA_BENCH_SHORT=1: one run of 1 MiB.

const path = require('node:path');
const { launch, buildDir, REPO } = require('../../tests/e2e/lib/devtools');

const { SHORT } = require('../shared/short');

// An option's value; `fallback` unless given (`brief` in the short mode).
function option(name, fallback, brief) {
  const at = process.argv.indexOf('--' + name);
  if (at > 0) return Number(process.argv[at + 1]);
  return SHORT ? brief : fallback;
}

async function once(mb) {
  const app = await launch({
    binary: path.join(buildDir(), 'src/framework/tests/framework_qt_probe'),
    args: ['serve', '--fixture', path.join(REPO, 'tests/framework/fixture'), '--identifier', 'com.velmora.bench.' + process.pid],
  });
  try {
    await app.waitForLine('RESULT started yes');
    const control = await app.page('name=control');
    const wallpaper = await app.page('name=wallpaper');
    for (const page of [control, wallpaper]) await page.waitFor('document.readyState === "complete" && !!window.__VELMORA__');
    await wallpaper.evaluate(() => {
      window.__waits = [];
      window.__stop = false;
      (async () => {
        while (!window.__stop) {
          const begun = Date.now();
          await window.__VELMORA__.core.invoke('compact', {});
          window.__waits.push(Date.now() - begun);
          await new Promise((r) => setTimeout(r, 10));
        }
      })();
      return true;
    });
    await new Promise((r) => setTimeout(r, 300));
    const times = await control.evaluate(async (size) => {
      const argument = { data: 'x'.repeat(size * 1024 * 1024) };
      const t0 = Date.now();
      const text = JSON.stringify(argument);
      const t1 = Date.now();
      const answer = await new Promise((resolve, reject) => window.__velmora_bridge.send('stamp', text, resolve, reject));
      const t2 = Date.now();
      const native = JSON.parse(answer);
      const p0 = performance.now();
      JSON.parse(text);
      const parse = performance.now() - p0;
      return {
        parse,
        stringify: t1 - t0,
        transport: Math.round(native.at - t1),
        read: Math.round(native.parse_ms),
        answer: Math.round(t2 - native.at - native.parse_ms),
        total: t2 - t0,
      };
    }, mb);
    await new Promise((r) => setTimeout(r, 300));
    const waits = await wallpaper.evaluate(() => {
      window.__stop = true;
      return window.__waits;
    });
    times.stall = Math.max(...waits);
    times.wait = [...waits].sort((a, b) => a - b)[Math.floor(waits.length / 2)];
    return times;
  } finally {
    await app.stop();
  }
}

(async () => {
  const mb = option('mb', 10, 1);
  const runs = option('runs', 3, 1);
  const columns = ['stringify', 'transport', 'read', 'answer', 'total', 'stall', 'page\'s JSON.parse', 'total / parse',
    'median wait', 'stall / median wait'];
  console.log(`one argument of ${mb} MiB, times in ms\n`);
  console.log('| run | ' + columns.join(' | ') + ' |');
  console.log('|---|' + columns.map(() => '---').join('|') + '|');
  for (let run = 1; run <= runs; run++) {
    const t = await once(mb);
    const ratio = (a, b) => (b > 0 ? (a / b).toFixed(1) : '–');
    const figures = [t.stringify, t.transport, t.read, t.answer, t.total, t.stall, t.parse.toFixed(1), ratio(t.total, t.parse),
      t.wait, ratio(t.stall, t.wait)];
    console.log(`| ${run} | ${figures.join(' | ')} |`);
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});

'use strict';
// Benchmark, not a test: from a page of the real program, the round trip of
// get_config against the cheapest command through the same bridge
// (get_audio_volume: no lock, no file), and save_config until the wallpaper page
// has heard config-changed. Prints a table of milliseconds, each median beside its ratio to
// the empty command's, measured just before in the same run: the bridge's own round trip
// on this machine is the anchor of the others.
//   bench/core/run.sh [calls] [saves]
// runs it under Xvfb (VELMORA_BUILD: the build folder, default build/).
// VELMORA_BENCH_SHORT=1: 20 calls and 5 saves.

const path = require('node:path');
const { launch } = require(path.join(__dirname, '../../tests/e2e/lib/devtools'));
const { SHORT } = require('../shared/short');

const CALLS = Number(process.argv[2] || (SHORT ? 20 : 1000));
const SAVES = Number(process.argv[3] || (SHORT ? 5 : 100));

function stats(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { median: at(0.5), p99: at(0.99), max: sorted[sorted.length - 1] };
}

// Runs `calls` awaited invokes inside the page and returns each one's time (ms).
function timeInvokes(page, command, args, calls) {
  return page.evaluate(async (command, args, calls) => {
    const times = [];
    for (let i = 0; i < calls; i++) {
      const t0 = performance.now();
      await window.__VELMORA__.core.invoke(command, args);
      times.push(performance.now() - t0);
    }
    return times;
  }, command, args, calls);
}

(async () => {
  const app = await launch();
  try {
    await app.waitForLine('壁纸窗口设置完成');
    const control = await app.page('/control/index.html');
    const wallpaper = await app.page('/wallpaper/index.html');
    await control.waitFor('document.readyState === "complete"');
    await wallpaper.waitFor('document.readyState === "complete"');

    await timeInvokes(control, 'get_audio_volume', {}, 50);  // warm-up
    const floor = await timeInvokes(control, 'get_audio_volume', {}, CALLS);
    const config = await timeInvokes(control, 'get_config', {}, CALLS);

    const record = await control.evaluate(() => window.__VELMORA__.core.invoke('get_config'));
    await wallpaper.evaluate(() => {
      window.__benchHeard = 0;
      return window.__VELMORA__.event.listen('config-changed', () => { window.__benchHeard++; }).then(() => true);
    });
    const saves = [];
    for (let i = 0; i < SAVES; i++) {
      const before = await wallpaper.evaluate('window.__benchHeard');
      const t0 = process.hrtime.bigint();
      await control.evaluate((c) => window.__VELMORA__.core.invoke('save_config', { newConfig: c }), record);
      await wallpaper.waitFor(`window.__benchHeard > ${before}`, { interval: 1 });
      saves.push(Number(process.hrtime.bigint() - t0) / 1e6);
    }

    const rows = [
      [`empty command (get_audio_volume), ${CALLS} calls`, stats(floor)],
      [`get_config, ${CALLS} calls`, stats(config)],
      [`save_config until the wallpaper page heard config-changed, ${SAVES} saves`, stats(saves)],
    ];
    const anchor = rows[0][1].median;
    console.log('| round trip | median (ms) | p99 (ms) | max (ms) | median / the empty command\'s |');
    console.log('|---|---|---|---|---|');
    for (const [name, s] of rows) {
      console.log(`| ${name} | ${s.median.toFixed(3)} | ${s.p99.toFixed(3)} | ${s.max.toFixed(3)} | ${(s.median / anchor).toFixed(2)} |`);
    }
    console.log(`\nload average: ${require('node:os').loadavg().map((x) => x.toFixed(1)).join(' ')}`);
  } finally {
    await app.stop();
  }
})().catch((e) => { console.error(e); process.exit(1); });

'use strict';
// Benchmark, not a test. A custom wallpaper of many clock components in the real program's
// wallpaper window: 1, 100 and 1,000 clocks, each sample of 100 and 1,000 after one of the
// single clock (the anchor) in the same window, in rounds. The table gives medians over the
// rounds: the program's CPU (its whole process tree, % of one core) and its ratio to the
// anchor's, the frames the page's compositor drew per second (the engine's "DrawFrame"
// trace events), and the moments per second at which any clock's text changed (one task of
// the page changing texts is one moment: clocks on one tick change at one moment a second,
// clocks on timers of their own at as many moments as there are clocks, up to the frames).
//
//   node bench/pages/custom_clocks.js [--seconds 20] [--settle 5] [--rounds 3] [--counts 1,100,1000]
// under a display; bench/pages/custom_clocks.sh runs it under Xvfb at 1920x1080.

const { idleCpu, median, sleep } = require('../framework/proc');
const { samplingOptions, openWallpaperWindow, keepCustomWallpaper, show, frameCounter, loadAverage } = require('./wallpaper-window');

function options(argv) {
  // The short mode leaves out the 1,000: on a machine as busy as the test command keeps it,
  // the player's first drawing of 1,000 clocks held its page past DevTools' 30 s.
  const out = samplingOptions(argv, { seconds: 20, settle: 5, rounds: 3, counts: [1, 100, 1000] }, { counts: (v) => v.split(',').map(Number) }, { counts: [1, 100] });
  if (!out.counts.every((n) => n >= 1 && n <= 5000)) throw new Error('--counts takes 1 to 5000 each');
  return out;
}

// n clocks in a grid of 48 x 43 px cells from the top-left corner (1,000 fill 1920 x 1080).
function clocks(n) {
  return {
    version: 2, theme: 'dark', background: { hasMedia: false, color: '#1A1A1D' },
    components: Array.from({ length: n }, (_, i) => ({
      type: 'clock', id: String(i + 1), x: (i % 40) * 48, y: Math.floor(i / 40) * 43, width: 48, height: 43,
      bgColor: 'transparent', glass: false, fontSize: '10', fontColor: '#4ECDC4',
    })),
  };
}

const keyOf = (n) => 'wallpaper_clocks_' + n;
const pageOf = (n) => ({
  name: n === 1 ? '1 clock' : n + ' clocks',
  type: 'custom',
  address: '/custom/player.html?source=cache&key=' + keyOf(n),
  // Counts the moments at which clock texts change, from the player's first drawing on.
  then: (wallpaper) => wallpaper.evaluate(() => {
    const player = document.getElementById('wallpaper-iframe').contentWindow;
    player.__clockMoments = 0;
    new player.MutationObserver(() => player.__clockMoments++)
      .observe(player.document.getElementById('canvas'), { subtree: true, childList: true, characterData: true });
    return true;
  }),
});
const moments = (wallpaper) => wallpaper.evaluate(() => document.getElementById('wallpaper-iframe').contentWindow.__clockMoments);

async function main() {
  const opts = options(process.argv.slice(2));
  const { app, control, wallpaper, size, record } = await openWallpaperWindow();
  try {
    for (const n of new Set([1, ...opts.counts])) await keepCustomWallpaper(control, keyOf(n), clocks(n));
    const countingFrames = frameCounter(wallpaper);

    const sample = async (n) => {
      await show(control, wallpaper, record, pageOf(n));
      await sleep(opts.settle * 1000);
      const before = await moments(wallpaper);
      const { result: cpu, frames } = await countingFrames(() => idleCpu(app.child.pid, opts.seconds));
      const out = { cpu: cpu.program, fps: frames / opts.seconds, moments: ((await moments(wallpaper)) - before) / opts.seconds, load: loadAverage() };
      process.stderr.write(`${pageOf(n).name}: ${out.cpu.toFixed(1)} %, ${out.fps.toFixed(1)} frames/s, ${out.moments.toFixed(1)} moments/s, load ${out.load}\n`);
      return out;
    };
    // The one clock is the anchor: measured before each other count, it is that count's row.
    const anchor = [];
    const others = opts.counts.filter((n) => n !== 1);
    const results = new Map(others.map((n) => [n, []]));
    for (let round = 0; round < opts.rounds; round++) {
      for (const n of others.length ? others : [1]) {
        const one = await sample(1);
        anchor.push(one);
        if (n === 1) continue;
        const s = await sample(n);
        results.get(n).push({ ...s, ratio: one.cpu > 0 ? s.cpu / one.cpu : null });
      }
    }

    const fmt = (v, digits = 1) => (v === null || v === undefined ? '–' : v.toFixed(digits));
    const med = (list, key) => median(list.map((s) => s[key]));
    const row = (name, list, ratio) => `| ${name} | ${fmt(med(list, 'cpu'))} | ${ratio} | ${fmt(med(list, 'fps'))} | ` +
      `${fmt(med(list, 'moments'))} | ${list.map((s) => s.load.toFixed(1)).join(', ')} |`;
    console.log(`Custom wallpaper of clock components, wallpaper window ${size}, ${opts.seconds} s per sample after ${opts.settle} s, ` +
      `each after the one-clock wallpaper (the anchor), ${opts.rounds} rounds; medians; CPU in % of one core, ${require('node:os').cpus().length} cores.\n`);
    console.log('| wallpaper | CPU | × the one clock | frames drawn /s | moments of change /s | load average of each sample |');
    console.log('|---|---|---|---|---|---|');
    console.log(row('1 clock (anchor)', anchor, '1'));
    for (const n of others) console.log(row(pageOf(n).name, results.get(n), fmt(med(results.get(n), 'ratio'), 2)));
  } finally {
    await app.stop();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});

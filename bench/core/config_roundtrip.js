'use strict';
// Benchmark, not a test: from a page of the real program, the round trip of
// get_config against the cheapest command through the same bridge
// (get_audio_volume: no lock, no file), and save_config until the wallpaper page
// has heard config-changed. Run under a display:
//   VELMORA_BUILD=build xvfb-run -a node bench/core/config_roundtrip.js [calls]

const path = require('node:path');
const { launch } = require(path.join(__dirname, '../../tests/e2e/lib/devtools'));

const CALLS = Number(process.argv[2] || 1000);

function stats(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { median: at(0.5).toFixed(3), p99: at(0.99).toFixed(3), max: sorted[sorted.length - 1].toFixed(3) };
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
    for (let i = 0; i < 100; i++) {
      const before = await wallpaper.evaluate('window.__benchHeard');
      const t0 = process.hrtime.bigint();
      await control.evaluate((c) => window.__VELMORA__.core.invoke('save_config', { newConfig: c }), record);
      await wallpaper.waitFor(`window.__benchHeard > ${before}`, { interval: 1 });
      saves.push(Number(process.hrtime.bigint() - t0) / 1e6);
    }

    console.log(JSON.stringify({
      calls: CALLS,
      empty_command_ms: stats(floor),
      get_config_ms: stats(config),
      save_config_until_wallpaper_heard_ms: stats(saves),
    }, null, 2));
  } finally {
    await app.stop();
  }
})().catch((e) => { console.error(e); process.exit(1); });

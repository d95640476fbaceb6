'use strict';
// Benchmark, not a test. CPU of each display page in the real program's wallpaper window:
// the clock faces, the countdown and every weather scene, each applied with save_config the
// way its settings page applies it, then the program's whole process tree (and the X server)
// measured over a window of seconds. The floor is about.html in the same window and run,
// measured first and last; the table gives each page's share of one core and its excess
// over the floor. A second floor is about.html with one small text changed every second:
// what a single drawing of the window a second costs in this engine, the least any page
// showing seconds can cost.
//
//   node bench/pages/display_cpu.js [--seconds 60] [--settle 5] [--only name,name]
// under a display; bench/pages/display_cpu.sh runs it under Xvfb.

const { launch } = require('../../tests/e2e/lib/devtools');
const { tree, idleCpu, sleep } = require('../framework/proc');

function options(argv) {
  const out = { seconds: 60, settle: 5, only: null };
  for (let i = 0; i < argv.length; i += 2) {
    const [key, value] = [argv[i], argv[i + 1]];
    if (value === undefined) throw new Error('no value for ' + key);
    if (key === '--seconds') out.seconds = Number(value);
    else if (key === '--settle') out.settle = Number(value);
    else if (key === '--only') out.only = value.split(',');
    else throw new Error('unknown option ' + key);
  }
  if (!(out.seconds > 0) || !(out.settle >= 0)) throw new Error('--seconds must be > 0, --settle >= 0');
  return out;
}

const FLOOR = { name: 'about.html', address: '../about.html' };
const CLOCK = (style) => ({
  name: 'clock ' + style,
  storage: { clockStyle: style },
  address: '../clock/clock-display.html?mode=clock&bg=%230f0f23&accent=%234ECDC4&text=%23ffffff&text2=%23a0a0a0&style=' + style,
});
const WEATHER = ['sunny', 'cloudy', 'rainy', 'snowy', 'thunder', 'night', 'foggy', 'sandstorm', 'rainbow', 'windy'].map((type) => ({
  name: 'weather ' + type,
  address: `/weather/wallpaper-display.html?weather=${type}&temp=20&location=%E6%9C%AC%E5%9C%B0&wind=12`,
}));
const PAGES = [
  CLOCK('simple'), CLOCK('flip'), CLOCK('digital'), CLOCK('analog'),
  {
    name: 'countdown',
    address: '/countdown/countdown-display.html?title=2028%E5%B9%B4%E9%AB%98%E8%80%83&target=2028-06-07T09%3A00%3A00&bg=%230f0f23&accent=%234ECDC4&text=%23ffffff&layout=center&datePos=above',
  },
  ...WEATHER,
];

async function show(control, wallpaper, record, page) {
  await control.evaluate((items) => {
    for (const [k, v] of Object.entries(items)) localStorage.setItem(k, v);
  }, page.storage || {});
  const path = new URL(page.address, 'velmora://localhost/wallpaper/').pathname;
  await control.evaluate((c) => window.__VELMORA__.core.invoke('save_config', { newConfig: c }), { ...record, wallpaper_url: page.address });
  await wallpaper.waitFor(`(() => {
    const f = document.getElementById('wallpaper-iframe');
    return f.contentWindow && f.contentWindow.location.pathname === ${JSON.stringify(path)} && f.contentDocument.readyState === 'complete';
  })()`, { timeout: 20000 });
}

async function main() {
  const opts = options(process.argv.slice(2));
  const pages = opts.only ? PAGES.filter((p) => opts.only.includes(p.name)) : PAGES;
  const app = await launch();
  try {
    await app.waitForLine('壁纸窗口设置完成', { timeout: 30000 });
    const control = await app.page('/control/index.html');
    const wallpaper = await app.page('/wallpaper/index.html');
    await control.waitFor('document.readyState === "complete"');
    await wallpaper.waitFor('document.readyState === "complete"');
    const size = await wallpaper.evaluate(() => `${innerWidth}x${innerHeight}`);
    const record = await control.evaluate(() => window.__VELMORA__.core.invoke('get_config'));
    const measure = async (page) => {
      await show(control, wallpaper, record, page);
      await sleep(opts.settle * 1000);
      // The tree is taken afresh: a page may start renderer processes of its own.
      const cpu = await idleCpu(app.child.pid, opts.seconds);
      process.stderr.write(`${page.name}: ${cpu.program.toFixed(2)} % (X ${cpu.xserver === null ? '-' : cpu.xserver.toFixed(2)} %), ${tree(app.child.pid).length} processes\n`);
      return cpu;
    };
    const floorFirst = await measure(FLOOR);
    // about.html again, with one small text changed every second.
    const ticking = await (async () => {
      await wallpaper.evaluate(() => {
        const frame = document.getElementById('wallpaper-iframe');
        const doc = frame.contentDocument;
        const span = doc.body.appendChild(doc.createElement('span'));
        let n = 0;
        frame.contentWindow.setInterval(() => {
          span.textContent = String(n++ % 10);
        }, 1000);
        return true;
      });
      await sleep(opts.settle * 1000);
      const cpu = await idleCpu(app.child.pid, opts.seconds);
      process.stderr.write(`about.html + a text changed each second: ${cpu.program.toFixed(2)} %\n`);
      return cpu;
    })();
    const rows = [];
    for (const page of pages) rows.push({ page, cpu: await measure(page) });
    const floorLast = await measure(FLOOR);
    const floor = (floorFirst.program + floorLast.program) / 2;
    const floorX = floorFirst.xserver === null ? null : (floorFirst.xserver + floorLast.xserver) / 2;
    const fmt = (v) => (v === null ? '-' : v.toFixed(2));
    console.log(`Wallpaper window ${size}, ${opts.seconds} s per page after ${opts.settle} s; CPU in % of one core.\n`);
    console.log('| page | program | over about.html | X server | X over about.html |');
    console.log('|---|---|---|---|---|');
    console.log(`| about.html (first / last) | ${fmt(floorFirst.program)} / ${fmt(floorLast.program)} | — | ${fmt(floorFirst.xserver)} / ${fmt(floorLast.xserver)} | — |`);
    console.log(`| about.html + a text changed each second | ${fmt(ticking.program)} | ${fmt(ticking.program - floor)} | ${fmt(ticking.xserver)} | ${fmt(ticking.xserver === null || floorX === null ? null : ticking.xserver - floorX)} |`);
    for (const { page, cpu } of rows) {
      const overX = cpu.xserver === null || floorX === null ? null : cpu.xserver - floorX;
      console.log(`| ${page.name} | ${fmt(cpu.program)} | ${fmt(cpu.program - floor)} | ${fmt(cpu.xserver)} | ${fmt(overX)} |`);
    }
  } finally {
    await app.stop();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});

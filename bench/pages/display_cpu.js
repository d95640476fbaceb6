'use strict';
// Benchmark, not a test. CPU and frames of each display page in the real program's
// wallpaper window: the clock faces, the timer, the countdown, every weather scene, the
// custom player with one clock and the particle display, each applied with save_config the
// way its settings page applies it. Each sample measures about.html in the same window
// and then the page, so that both see about the same load on the machine, and then the
// looping video wallpaper (bench/shared/loop_video.sh, 1080p at 30 frames a second): the
// anchor, whose ratio to the page travels between machines where a share of a core does
// not. The rounds repeat that for every page, and the table gives medians over the rounds
// with the load average at the end of each sample: an animated page draws as many frames
// as the CPU allows, so its CPU means little without the load it ran under and the frames
// it drew.
//
//   CPU     the program's whole process tree (and the X server apart), in % of one core,
//           from their CPU time before and after the window;
//   frames  frames the page's compositor drew per second over the same window, from the
//           engine's own trace (its "DrawFrame" events), which counts what a page gets
//           drawn whichever way it animates.
//
//   threads the same CPU by thread (the process's kind, the thread's name), in a second
//           table: where a page's frames cost, e.g. Mesa's rasteriser threads
//           ("llvmpipe-#") in the program, which holds the engine's GPU thread.
//
// A further row is about.html with one small text changed every second: what one drawing
// of the window a second costs in this engine, the least any page showing seconds costs.
//
//   node bench/pages/display_cpu.js --video <file.mp4> [--seconds 30] [--settle 5] [--rounds 3]
//     [--only name,name]
// under a display; bench/pages/display_cpu.sh makes the video and runs it under Xvfb at
// 1920x1080.

const path = require('node:path');
const { idleCpu, median, sleep } = require('../framework/proc');
const { samplingOptions, openWallpaperWindow, keepCustomWallpaper, show, frameCounter, loadAverage } = require('./wallpaper-window');
const { LOOPING_VIDEO, showLoopingVideo } = require('./looping_video');

function options(argv) {
  const out = samplingOptions(argv, { seconds: 30, settle: 5, rounds: 3, only: null, video: null },
    { only: (v) => v.split(','), video: (v) => path.resolve(v) });
  if (!out.video) throw new Error('--video <file.mp4> is required');
  return out;
}

const COLOURS = 'bg=%230f0f23&accent=%234ECDC4&text=%23ffffff&text2=%23a0a0a0';
// The kept custom wallpaper the player shows: one clock on a plain dark background.
const CACHE_KEY = 'wallpaper_1';
const ONE_CLOCK = {
  version: 2, theme: 'dark', background: { hasMedia: false, color: '#1A1A1D' },
  components: [{ type: 'clock', id: '1', x: 760, y: 480, width: 400, height: 120, fontSize: 64, fontColor: '#4ECDC4' }],
};

const FLOOR = { name: 'about.html', address: '../about.html' };
// about.html again, with one small text changed every second.
const TICKING = {
  name: 'about.html + a text changed each second',
  address: '../about.html?ticking',
  async then(wallpaper) {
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
  },
};
const CLOCK = (style) => ({
  name: 'clock ' + style,
  storage: { clockStyle: style },
  address: `../clock/clock-display.html?mode=clock&${COLOURS}&style=${style}`,
});
const WEATHER = ['sunny', 'cloudy', 'rainy', 'snowy', 'thunder', 'night', 'foggy', 'sandstorm', 'rainbow', 'windy'].map((type) => ({
  name: 'weather ' + type,
  address: `/weather/wallpaper-display.html?weather=${type}&temp=20&location=%E6%9C%AC%E5%9C%B0&wind=12`,
}));
const PAGES = [
  TICKING,
  CLOCK('simple'), CLOCK('digital'), CLOCK('analog'), CLOCK('flip'),
  { name: 'timer', address: `../clock/clock-display.html?mode=timer&duration=36000&autostart=true&${COLOURS}` },
  {
    name: 'countdown',
    address: '/countdown/countdown-display.html?title=2028%E5%B9%B4%E9%AB%98%E8%80%83&target=2028-06-07T09%3A00%3A00&bg=%230f0f23&accent=%234ECDC4&text=%23ffffff&layout=center&datePos=above',
  },
  ...WEATHER,
  { name: 'custom player with one clock', address: `/custom/player.html?source=cache&key=${CACHE_KEY}` },
  { name: 'particle display', type: 'particle', address: '../particle/display.html' },
];

const VIDEO = { name: LOOPING_VIDEO };

// The median share of each thread group over the samples (0 where a sample lacks it),
// largest first.
function threadShares(samples) {
  const keys = new Set(samples.flatMap((s) => [...s.threads.keys()]));
  return [...keys]
    .map((key) => [key, median(samples.map((s) => s.threads.get(key) || 0))])
    .filter(([, share]) => share >= 1)
    .sort((a, b) => b[1] - a[1])
    .map(([key, share]) => `${key} ${share.toFixed(1)}`)
    .join(', ');
}

async function main() {
  const opts = options(process.argv.slice(2));
  const pages = opts.only ? PAGES.filter((p) => opts.only.includes(p.name)) : PAGES;
  if (!pages.length) throw new Error('no page named ' + opts.only.join(', '));
  const { app, control, wallpaper, size, record } = await openWallpaperWindow();
  try {
    await keepCustomWallpaper(control, CACHE_KEY, ONE_CLOCK);
    const countingFrames = frameCounter(wallpaper);

    const sample = async (page) => {
      await (page.video ? showLoopingVideo(control, wallpaper, page.video) : show(control, wallpaper, record, page));
      await sleep(opts.settle * 1000);
      // The whole tree each time: a page may start renderer processes of its own.
      const { result: cpu, frames } = await countingFrames(() => idleCpu(app.child.pid, opts.seconds));
      const out = { cpu: cpu.program, x: cpu.xserver, threads: cpu.threads, fps: frames / opts.seconds, load: loadAverage() };
      process.stderr.write(`${page.name}: ${out.cpu.toFixed(1)} %, ${out.fps.toFixed(1)} frames/s, load ${out.load}\n`);
      return out;
    };
    const floor = [];
    const videos = [];
    const video = { ...VIDEO, video: opts.video };
    const results = new Map(pages.map((p) => [p, []]));
    for (let round = 0; round < opts.rounds; round++) {
      for (const page of pages) {
        const before = await sample(FLOOR);
        floor.push(before);
        const s = await sample(page);
        const anchor = await sample(video);
        videos.push(anchor);
        results.get(page).push({ ...s, over: s.cpu - before.cpu, toVideo: anchor.cpu > 0 ? s.cpu / anchor.cpu : null });
      }
    }

    const fmt = (v, digits = 1) => (v === null || v === undefined ? '–' : v.toFixed(digits));
    const med = (list, key) => median(list.map((s) => s[key]));
    const row = (name, list, over, toVideo) => `| ${name} | ${fmt(med(list, 'cpu'))} | ${toVideo} | ${over} | ` +
      `${fmt(med(list, 'fps'))} | ${fmt(med(list, 'x'))} | ${list.map((s) => s.load.toFixed(1)).join(', ')} |`;
    console.log(`Wallpaper window ${size}, ${opts.seconds} s per sample after ${opts.settle} s, each page after about.html and ` +
      `before the looping video wallpaper (${path.basename(opts.video)}), ${opts.rounds} rounds; medians; CPU in % of one core, ` +
      `${require('node:os').cpus().length} cores; "CPU / video": the page's CPU over the video wallpaper's right after it.\n`);
    console.log('| page | CPU | CPU / video | over about.html | frames drawn /s | X server CPU | load average of each sample |');
    console.log('|---|---|---|---|---|---|---|');
    console.log(row(FLOOR.name, floor, '—', '—'));
    console.log(row(VIDEO.name, videos, '—', '1.00'));
    for (const page of pages) {
      const list = results.get(page);
      console.log(row(page.name, list, fmt(med(list, 'over')), fmt(med(list, 'toVideo'), 2)));
    }
    console.log('\n| page | threads: % of one core, medians, those of 1 % and more |\n|---|---|');
    console.log(`| ${FLOOR.name} | ${threadShares(floor)} |`);
    console.log(`| ${VIDEO.name} | ${threadShares(videos)} |`);
    for (const page of pages) console.log(`| ${page.name} | ${threadShares(results.get(page))} |`);
  } finally {
    await app.stop();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});

'use strict';
// Benchmark, not a test. Particle wallpapers in the real program's wallpaper window:
// a wallpaper saved by the editor (its formation code in a worker of an opaque-origin
// frame) against a bare page of the same three.js scene that runs the same code on its
// own thread, drawn as the display draws the saved one (without a GPU: at its reduced
// size and frame rate, by the display's own code), shown in the same window of the same run, at 20,000 and 50,000
// particles: JS time per frame (the renderer's main-thread script time over the frames
// drawn), frames per second, and the CPU of the program's whole process tree. Then the
// editor's heap and GPU objects before and after 50 style and count changes.
//
//   node bench/pages/particle_display.js [--seconds 20] [--settle 5] [--changes 50]
//     [--built-in yes --video <file.mp4>]
// --built-in yes: only the display's built-in scene (nothing applied), three runs, each
// beside the looping video wallpaper of that file (its anchor, which has no bare page),
// medians. Under a display; bench/pages/particle_display.sh makes the video and runs it
// under Xvfb.

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { launch, REPO } = require('../../tests/e2e/lib/devtools');
const { tree, idleCpu, privateKib, sleep } = require('../framework/proc');
const { openInControl, contexts } = require('../../tests/e2e/lib/particle-look');
const { defaults } = require('../shared/short');
const { showLoopingVideo } = require('./looping_video');

const VENDOR = path.join(REPO, 'frontend', 'vendor');

function options(argv) {
  const out = defaults({ seconds: 20, settle: 5, changes: 50 }, { seconds: 2, settle: 1, changes: 3 });
  for (let i = 0; i < argv.length; i += 2) {
    const [key, value] = [argv[i], argv[i + 1]];
    if (value === undefined) throw new Error('no value for ' + key);
    if (key === '--seconds') out.seconds = Number(value);
    else if (key === '--settle') out.settle = Number(value);
    else if (key === '--changes') out.changes = Number(value);
    else if (key === '--built-in') out.builtIn = value === 'yes';
    else if (key === '--video') out.video = path.resolve(value);
    else throw new Error('unknown option ' + key);
  }
  if (!(out.seconds > 0) || !(out.settle >= 0) || !(out.changes > 0)) throw new Error('bad options');
  if (out.builtIn && !out.video) throw new Error('--built-in yes needs --video <file.mp4>');
  return out;
}

// The bare page: the saved page with its formation run on the page's own thread, in
// place of the sandboxed worker.
const BARE_HOST = `<script>
function bareHost(THREE) {
  let fn = null;
  const store = {};
  const target = new THREE.Vector3();
  const color = new THREE.Color();
  return { request(msg) {
    if (msg.type === 'compile') {
      fn = new Function('i', 'count', 'target', 'color', 'THREE', 'time', 'setInfo', 'annotate', 'addControl', msg.code);
      return Promise.resolve({ ok: true });
    }
    const p = new Float32Array(msg.positions);
    const c = new Float32Array(msg.colors);
    const none = () => {};
    const control = (id, label, min, max, value) => (id in msg.params ? msg.params[id] : value);
    for (let i = 0; i < msg.count; i++) {
      fn.call(store, i, msg.count, target, color, THREE, msg.time, none, none, control);
      p[3 * i] = target.x; p[3 * i + 1] = target.y; p[3 * i + 2] = target.z;
      c[3 * i] = color.r; c[3 * i + 1] = color.g; c[3 * i + 2] = color.b;
    }
    return Promise.resolve({ ok: true, positions: p.buffer, colors: c.buffer });
  } };
}
</script>`;

function barePage(saved) {
  const host = /const host = formationHost\(FORMATION_WORKER, [^\n]*\);/;
  if (!host.test(saved)) throw new Error('the saved page has no formation host');
  return saved.replace('<script type="module">', BARE_HOST + '\n<script type="module">').replace(host, 'const host = bareHost(THREE);');
}

// The bare page as the display shows a stored page, but in a frame of this site's own
// origin: where the engine draws without a GPU, the frame at the display's reduced size
// scaled up to the window, and in the page's head what the display puts there (paced
// frames, unsmoothed canvases, WebGL without samples), by the display's own code.
function framingPage(inner) {
  return `<!DOCTYPE html><html><head><meta charset="utf-8">
<style>html, body { margin: 0; height: 100%; overflow: hidden; background: #000000; }
iframe { position: fixed; inset: 0; width: 100%; height: 100%; border: none; }</style>
<script src="/shared/frame-pace.js"></script></head><body><script type="module">
import { drawnInSoftware, framedInSoftware } from '/particle/js/software-drawing.js';
const text = await (await fetch(${JSON.stringify(inner)})).text();
const frame = document.createElement('iframe');
const at = text.indexOf('<head>') + 6;
frame.srcdoc = text.slice(0, at) + (drawnInSoftware ? framedInSoftware(frame) : '') + text.slice(at);
document.body.appendChild(frame);
</script></body></html>`;
}

// The display's own scripts that the framing page runs.
const DISPLAY_SCRIPTS = new Map([
  ['/shared/frame-pace.js', path.join(REPO, 'frontend/shared/frame-pace.js')],
  ['/particle/js/software-drawing.js', path.join(REPO, 'frontend/particle/js/software-drawing.js')],
]);

// The library, the display's scripts and the bare pages on 127.0.0.1.
function startSite(pages) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (pages.has(url.pathname)) {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      res.end(pages.get(url.pathname));
      return;
    }
    if (DISPLAY_SCRIPTS.has(url.pathname)) {
      res.writeHead(200, { 'Content-Type': 'text/javascript' });
      fs.createReadStream(DISPLAY_SCRIPTS.get(url.pathname)).pipe(res);
      return;
    }
    const file = path.resolve(VENDOR, '.' + decodeURIComponent(url.pathname).replace(/^\/vendor/, ''));
    if (!url.pathname.startsWith('/vendor/') || !file.startsWith(VENDOR + path.sep) || !fs.existsSync(file)) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': 'text/javascript' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ server, origin: `http://127.0.0.1:${server.address().port}` })));
}

// The editor's sphere at `count` particles, saved; the saved page's text.
async function savedSphere(editor, count) {
  await editor.evaluate((n) => {
    const slider = document.getElementById('count-slider');
    slider.value = String(n);
    slider.dispatchEvent(new Event('change'));
  }, count);
  await editor.waitFor(`window.particles.count === ${count} && window.STATE.mode === 'sphere'`, { timeout: 30000 });
  return editor.evaluate(async (n) => {
    document.getElementById('btn-save').click();
    document.getElementById('dialog-input').value = 'bench ' + n;
    document.getElementById('dialog-ok').click();
    await new Promise((r) => setTimeout(r, 50));
    document.getElementById('dialog-ok').click();
    await new Promise((r) => setTimeout(r, 200));
    const list = JSON.parse(localStorage.getItem('particle_wallpapers'));
    return list[list.length - 1].htmlContent;
  }, count);
}

async function countFrames(page, ids) {
  // The newest first: a page just shown is the one drawing.
  for (const id of [...ids].reverse()) {
    const r = await page.send('Runtime.evaluate', {
      contextId: id,
      returnByValue: true,
      expression: `(() => { if (typeof window.swarm !== 'object') return false;
        if (window.__benchFrames === undefined) { window.__benchFrames = 0; const f = () => { window.__benchFrames++; requestAnimationFrame(f); }; requestAnimationFrame(f); }
        return window.__benchFrames; })()`,
    }).catch(() => null);
    if (r && r.result && typeof r.result.value === 'number') return { id, frames: r.result.value };
  }
  return null;
}

const loadAverage = () => require('node:os').loadavg()[0];

async function metrics(page) {
  const { metrics: list } = await page.send('Performance.getMetrics');
  return Object.fromEntries(list.map((m) => [m.name, m.value]));
}

async function measure(app, wallpaper, ids, opts) {
  await sleep(opts.settle * 1000);
  let counter = null;
  for (let k = 0; k < 40 && !counter; k++) {
    counter = await countFrames(wallpaper, ids);
    if (!counter) await sleep(250);
  }
  if (!counter) throw new Error('no drawing frame found in the wallpaper window');
  const read = async () => (await wallpaper.send('Runtime.evaluate', { contextId: counter.id, returnByValue: true, expression: 'window.__benchFrames' })).result.value;
  const m0 = await metrics(wallpaper);
  const f0 = await read();
  const cpu = await idleCpu(app.child.pid, opts.seconds);
  const m1 = await metrics(wallpaper);
  const f1 = await read();
  const frames = f1 - f0;
  return {
    jsPerFrame: frames > 0 ? ((m1.ScriptDuration - m0.ScriptDuration) * 1000) / frames : null,
    fps: frames / opts.seconds,
    cpu: cpu.program,
    load: loadAverage(),
  };
}

async function showSaved(control, wallpaper, html) {
  await control.evaluate(async (text) => {
    localStorage.setItem('current_particle_wallpaper_html', text);
    const record = await window.__VELMORA__.core.invoke('get_config');
    await window.__VELMORA__.core.invoke('save_config', { newConfig: { ...record, wallpaper_type: 'particle', wallpaper_url: null } });
  }, html);
  await wallpaper.frame('#wallpaper-iframe').waitFor("location.pathname === '/particle/display.html' && document.getElementById('wallpaperFrame') !== null", { timeout: 90000 });
}

async function showBare(control, wallpaper, address) {
  await control.evaluate(async (url) => {
    const record = await window.__VELMORA__.core.invoke('get_config');
    await window.__VELMORA__.core.invoke('save_config', { newConfig: { ...record, wallpaper_type: 'custom', wallpaper_url: url } });
  }, address);
  await wallpaper.waitFor(`document.getElementById('wallpaper-iframe').src === ${JSON.stringify(address)}`, { timeout: 90000 });
}

// The editor's heap after a collection, its GPU objects, and the tree's private memory.
async function editorMemory(app, control, editor) {
  await control.send('HeapProfiler.collectGarbage');
  const heap = (await metrics(control)).JSHeapUsedSize;
  const gpu = await editor.evaluate(() => ({ ...window.renderer.info.memory, programs: window.renderer.info.programs.length }));
  return { heapMiB: heap / 1048576, ...gpu, privateMiB: privateKib(app.child.pid) / 1024 };
}

async function changes(editor, n) {
  const styles = ['plasma', 'ink', 'paint', 'steel', 'glass', 'vector', 'cyber', 'spark'];
  for (let k = 0; k < n; k++) {
    if (k % 2 === 0) {
      await editor.evaluate((s) => document.querySelector(`[data-style="${s}"]`).click(), styles[(k / 2) % styles.length]);
    } else {
      const count = k % 4 === 1 ? 25000 : 20000;
      await editor.evaluate((c) => {
        const slider = document.getElementById('count-slider');
        slider.value = String(c);
        slider.dispatchEvent(new Event('change'));
      }, count);
      await editor.waitFor(`window.particles.count === ${count} && !document.getElementById('loader').classList.contains('show')`, { timeout: 30000 });
    }
    await sleep(100);
  }
}

// The built-in scene (nothing applied): frames drawn per second (composer renders) and CPU.
async function builtInScene(app, control, wallpaper, ids, opts) {
  await control.evaluate(async () => {
    localStorage.removeItem('current_particle_wallpaper_html');
    const record = await window.__VELMORA__.core.invoke('get_config');
    await window.__VELMORA__.core.invoke('save_config', { newConfig: { ...record, wallpaper_type: 'custom', wallpaper_url: '../about.html' } });
    await window.__VELMORA__.core.invoke('save_config', { newConfig: { ...record, wallpaper_type: 'particle', wallpaper_url: null } });
  });
  await wallpaper.frame('#wallpaper-iframe').waitFor("location.pathname === '/particle/display.html' && Boolean(window.particleScene)", { timeout: 90000 });
  await sleep(opts.settle * 1000);
  const hook = `(() => { const c = window.particleScene && window.particleScene.composer; if (!c) return false;
    if (window.__benchFrames === undefined) { window.__benchFrames = 0; const r = c.render.bind(c); c.render = (...a) => { window.__benchFrames++; return r(...a); }; }
    return window.__benchFrames; })()`;
  let id = null;
  for (let k = 0; k < 40 && id === null; k++) {
    for (const c of [...ids].reverse()) {
      const r = await wallpaper.send('Runtime.evaluate', { contextId: c, returnByValue: true, expression: hook }).catch(() => null);
      if (r && r.result && typeof r.result.value === 'number') {
        id = c;
        break;
      }
    }
    if (id === null) await sleep(250);
  }
  if (id === null) throw new Error('no built-in scene found in the wallpaper window');
  const read = async () => (await wallpaper.send('Runtime.evaluate', { contextId: id, returnByValue: true, expression: 'window.__benchFrames' })).result.value;
  const f0 = await read();
  const cpu = await idleCpu(app.child.pid, opts.seconds);
  const f1 = await read();
  return { fps: (f1 - f0) / opts.seconds, cpu: cpu.program, load: loadAverage() };
}

async function main() {
  const opts = options(process.argv.slice(2));
  const app = await launch();
  let site = null;
  try {
    await app.waitForLine('壁纸窗口设置完成', { timeout: 30000 });
    const control = await app.page('/control/index.html');
    const wallpaper = await app.page('/wallpaper/index.html');
    const ids = await contexts(wallpaper);
    await wallpaper.send('Performance.enable');
    await control.send('Performance.enable');
    await control.waitFor('document.readyState === "complete"');
    await control.evaluate(() => window.__VELMORA__.core.invoke('open_control_window', {}));
    // The cards take clicks once they have come in.
    await control.waitFor('document.querySelector(\'.card[data-page="particle/index.html"]\').style.opacity === "1"', { timeout: 30000 });
    if (opts.builtIn) {
      await control.evaluate(() => window.__VELMORA__.core.invoke('close_control_window', {}));
      const runs = [];
      for (let k = 0; k < 3; k++) {
        const scene = await builtInScene(app, control, wallpaper, ids, opts);
        await showLoopingVideo(control, wallpaper, opts.video);
        await sleep(opts.settle * 1000);
        const video = (await idleCpu(app.child.pid, opts.seconds)).program;
        runs.push({ ...scene, video, ratio: video > 0 ? scene.cpu / video : null });
      }
      const median = (key) => runs.map((r) => r[key]).sort((a, b) => a - b)[1];
      const f = (v, d = 1) => (v === null ? '-' : v.toFixed(d));
      console.log(`Built-in scene (nothing applied), wallpaper window ${await wallpaper.evaluate(() => `${innerWidth}x${innerHeight}`)}, ` +
        `${opts.seconds} s each, then the looping video wallpaper (${path.basename(opts.video)}) as long; CPU: the program's process tree, % of one core.\n`);
      console.log('| run | frames/s | CPU % | CPU-s per frame | video wallpaper CPU % | CPU / video | load average |');
      console.log('|---|---|---|---|---|---|---|');
      const perFrame = (r) => (r.fps > 0 ? (r.cpu / 100 / r.fps).toFixed(3) : '-');
      runs.forEach((r, k) => console.log(`| ${k + 1} | ${f(r.fps)} | ${f(r.cpu)} | ${perFrame(r)} | ${f(r.video)} | ${f(r.ratio, 2)} | ${f(r.load)} |`));
      console.log(`| median | ${f(median('fps'))} | ${f(median('cpu'))} | ${perFrame({ cpu: median('cpu'), fps: median('fps') })} | ` +
        `${f(median('video'))} | ${f(median('ratio'), 2)} | – |`);
      return;
    }
    const editor = await openInControl(control, 'lizi/index.html');
    await editor.waitFor('window.particles && window.particles.count === 20000', { timeout: 30000 });

    const saved = new Map();
    for (const count of [20000, 50000]) saved.set(count, await savedSphere(editor, count));
    const pages = new Map([...saved].flatMap(([count, html]) => [
      [`/bench/bare-${count}.html`, framingPage(`/bench/bare-page-${count}.html`)],
      [`/bench/bare-page-${count}.html`, barePage(html)],
    ]));
    site = await startSite(pages);
    const size = await wallpaper.evaluate(() => `${innerWidth}x${innerHeight}`);

    // Only the wallpaper window draws while it is measured.
    await control.evaluate(() => window.__VELMORA__.core.invoke('close_control_window', {}));
    const rows = [];
    for (const count of [20000, 50000]) {
      await showBare(control, wallpaper, `${site.origin}/bench/bare-${count}.html`);
      const bare = await measure(app, wallpaper, ids, opts);
      await showSaved(control, wallpaper, saved.get(count));
      const sandboxed = await measure(app, wallpaper, ids, opts);
      process.stderr.write(`${count}: bare ${JSON.stringify(bare)} saved ${JSON.stringify(sandboxed)}, ${tree(app.child.pid).length} processes\n`);
      rows.push({ count, bare, sandboxed });
    }

    await control.evaluate(() => window.__VELMORA__.core.invoke('open_control_window', {}));
    const before = await editorMemory(app, control, editor);
    await changes(editor, opts.changes);
    const after = await editorMemory(app, control, editor);

    const f = (v, d = 2) => (v === null || v === undefined ? '-' : v.toFixed(d));
    const ratio = (a, b) => (a === null || b === null || !b ? '-' : (a / b).toFixed(2));
    console.log(`Wallpaper window ${size}; ${opts.seconds} s per subject after ${opts.settle} s. JS: the renderer's main-thread script time per frame drawn; CPU: the program's process tree, % of one core.\n`);
    console.log('| particles | subject | JS ms/frame | frames/s | CPU % | CPU-s per frame | JS vs bare | CPU vs bare | load average |');
    console.log('|---|---|---|---|---|---|---|---|---|');
    const perFrame = (m) => (m.fps > 0 ? f(m.cpu / 100 / m.fps, 3) : '-');
    for (const { count, bare, sandboxed } of rows) {
      console.log(`| ${count} | bare page | ${f(bare.jsPerFrame)} | ${f(bare.fps, 1)} | ${f(bare.cpu, 1)} | ${perFrame(bare)} | — | — | ${f(bare.load, 1)} |`);
      console.log(`| ${count} | saved wallpaper | ${f(sandboxed.jsPerFrame)} | ${f(sandboxed.fps, 1)} | ${f(sandboxed.cpu, 1)} | ${perFrame(sandboxed)} | ` +
        `${ratio(sandboxed.jsPerFrame, bare.jsPerFrame)} | ${ratio(sandboxed.cpu, bare.cpu)} | ${f(sandboxed.load, 1)} |`);
    }
    console.log(`\nEditor over ${opts.changes} style and count changes (after a collection):\n`);
    console.log('| | JS heap MiB | geometries | textures | programs | process tree private MiB |');
    console.log('|---|---|---|---|---|---|');
    for (const [name, m] of [['before', before], ['after', after]]) {
      console.log(`| ${name} | ${f(m.heapMiB, 1)} | ${m.geometries} | ${m.textures} | ${m.programs} | ${f(m.privateMiB, 0)} |`);
    }
  } finally {
    await app.stop();
    if (site) site.server.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});

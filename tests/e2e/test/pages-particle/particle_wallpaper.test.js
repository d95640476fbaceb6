'use strict';
// Particle wallpapers in the real program: in the control window's frame the editor runs
// formation code in its sandboxed frame and worker under our scheme, saves it as a
// wallpaper, the particle page applies it, and the wallpaper window draws the particles
// (lit pixels in its screenshot). A saved formation that hangs is ended there by its
// watchdog while the window keeps drawing.

const assert = require('node:assert/strict');
const http = require('node:http');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { litShare, openInControl } = require('../../lib/particle-look');

// Runs a formation in the editor and saves it under a name; resolves once it is stored.
async function saveFormation(editor, name, code) {
  await editor.waitFor('window.STATE && window.particles && window.particles.count === 20000', { timeout: 30000 });
  await editor.evaluate((n, c) => {
    document.getElementById('custom-name').value = n;
    document.getElementById('custom-code').value = c;
    document.getElementById('btn-add-custom').click();
  }, name, code);
  await editor.waitFor(`window.STATE.mode === 'custom' && window.STATE.customName === ${JSON.stringify(name.toUpperCase())}`, { timeout: 20000 });
  await editor.evaluate(() => {
    const answer = (text) => {
      document.getElementById('dialog-input').value = text;
      document.getElementById('dialog-ok').click();
    };
    document.getElementById('btn-save').click();
    answer(window.STATE.customName);
    setTimeout(() => answer(''), 50);
  });
  await editor.waitFor(`JSON.parse(localStorage.getItem('particle_wallpapers') || '[]').some((w) => w.name === ${JSON.stringify(name.toUpperCase())})`, { timeout: 10000 });
}

async function applyLast(control) {
  const list = await openInControl(control, 'particle/index.html');
  await list.waitFor("document.querySelectorAll('.card .apply').length > 0");
  await list.evaluate(() => {
    const buttons = document.querySelectorAll('.card .apply');
    buttons[buttons.length - 1].click();
  });
  await list.waitFor("document.querySelector('.toast') && document.querySelector('.toast').textContent === '粒子壁纸已应用到桌面'");
}

// A site that records whatever reaches it.
function startRecorder() {
  const hits = [];
  const server = http.createServer((req, res) => {
    hits.push(req.url);
    res.writeHead(200, { 'Content-Type': 'text/javascript', 'Access-Control-Allow-Origin': '*' });
    res.end('export default 1;');
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({ hits, server, origin: `http://127.0.0.1:${server.address().port}` })));
}

async function untilLit(wallpaper, what) {
  const until = Date.now() + 30000;
  let share = 0;
  while (Date.now() < until) {
    share = litShare(await wallpaper.screenshot());
    if (share > 0.002) return share;
    await new Promise((r) => setTimeout(r, 500));
  }
  throw new Error(`${what}: the wallpaper stayed dark (lit share ${share})`);
}

test('a formation saved in the editor draws in the wallpaper window; a hanging one is ended there', async () => {
  const app = await launch();
  const site = await startRecorder();
  const consoleLines = [];
  try {
    await app.waitForLine('壁纸窗口设置完成', { timeout: 30000 });
    const control = await app.page('/control/index.html');
    const wallpaper = await app.page('/wallpaper/index.html');
    wallpaper.on('Runtime.consoleAPICalled', (e) => consoleLines.push(e.args.map((a) => a.value).join(' ')));
    await control.waitFor("document.readyState === 'complete'");
    // A shown window draws frames; the editor's formation runs frame by frame.
    await control.evaluate(() => window.__VELMORA__.core.invoke('open_control_window', {}));

    const editor = await openInControl(control, 'lizi/index.html');
    await editor.waitFor('window.STATE && window.particles && window.particles.count === 20000', { timeout: 30000 });
    // The sandboxed frame and its worker answer under our scheme in the program's engine.
    await saveFormation(editor, 'orbit', 'target.set(30 * Math.cos(i), 30 * Math.sin(0.7 * i), 30 * Math.sin(1.3 * i)); color.setHSL(i / count, 1, 0.5);');
    await editor.waitFor('Math.abs(window.particles.target[15] - 30 * Math.cos(5)) < 1e-3 && Math.abs(window.particles.target[16] - 30 * Math.sin(3.5)) < 1e-3', { timeout: 20000 });

    // Reaching out from the worker, through its global object or a module import, gets nowhere.
    const escape = `if (i === 0) {
      const G = (() => {}).constructor('return th' + 'is')();
      try { G['fe' + 'tch']('${site.origin}/f').catch(() => {}); } catch (e) {}
      try { (() => {}).constructor('return imp' + 'ort("${site.origin}/m.js")')().catch(() => {}); } catch (e) {}
      setInfo('tried', typeof G['__VEL' + 'MORA__'] + ' ' + typeof G['local' + 'Storage']);
    }
    target.set(i % 50, 1, 0);`;
    await editor.evaluate((c) => {
      document.getElementById('custom-name').value = 'reach';
      document.getElementById('custom-code').value = c;
      document.getElementById('btn-add-custom').click();
    }, escape);
    await editor.waitFor("document.getElementById('info-desc').textContent === 'undefined undefined'", { timeout: 20000 });
    await new Promise((r) => setTimeout(r, 1000));
    assert.deepEqual(site.hits, []);

    await applyLast(control);
    const display = wallpaper.frame('#wallpaper-iframe');
    await display.waitFor("location.pathname === '/particle/display.html' && document.getElementById('wallpaperFrame') !== null", { timeout: 20000 });
    assert.equal(await display.evaluate(() => document.getElementById('wallpaperFrame').getAttribute('sandbox')), 'allow-scripts');
    const share = await untilLit(wallpaper, 'the saved formation');
    assert.ok(share > 0.002, String(share));

    // A formation that hangs after a second on the desktop: its watchdog ends it, the
    // window keeps answering and drawing (the sphere).
    const editorAgain = await openInControl(control, 'lizi/index.html');
    await saveFormation(editorAgain, 'stall', 'if (time > 1) { while (true) {} } target.set(i % 100 - 50, 0, 0); color.setRGB(1, 1, 1);');
    consoleLines.length = 0;
    await applyLast(control);
    const deadline = Date.now() + 30000;
    while (!consoleLines.some((l) => l.startsWith('Formation stopped (no answer within 1000 ms)'))) {
      if (Date.now() > deadline) throw new Error('no watchdog line; console: ' + consoleLines.join(' | '));
      await new Promise((r) => setTimeout(r, 250));
    }
    const started = Date.now();
    assert.equal(await wallpaper.evaluate(() => 6 * 7), 42);
    assert.ok(Date.now() - started < 2000, 'the wallpaper window answers');
    await untilLit(wallpaper, 'the sphere after the watchdog');
  } finally {
    await app.stop();
    site.server.close();
  }
});

'use strict';
// The program's start, its configuration commands from a real page, the control
// window's close, a second start and the exit, end to end under the display.

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { programWindows } = require('../../lib/x11');
const { exitLines } = require('./exit_lines');

const SETUP_LINES = ['Velmora Desktop 启动中...', '壁纸窗口已显示'];
const HIDDEN_LINE = '根据设置，启动时只显示壁纸，不显示控制窗口';
const SHOWN_LINE = '根据设置，显示控制窗口';
const EXIT_LINES = exitLines(0);

function among(lines, wanted) {
  return lines.filter((l) => wanted.includes(l));
}

function configFile(app) {
  return path.join(app.dataDir, 'VelmoraDesktop', 'config.json');
}

function writeConfig(home, record) {
  const dir = path.join(home, '.config', 'VelmoraDesktop');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'config.json'), JSON.stringify(record, null, 2));
}

function record(overrides) {
  return {
    version: '1.0.0', theme: 'dark', wallpaper_type: 'clock', wallpaper_url: null,
    components: [], background: { type_: 'color', value: '#1A1A1D' },
    bilibili_mode: null, startup_behavior: 'wallpaper_only', particle_config: null,
    ...overrides,
  };
}

async function pages(app) {
  const control = await app.page('/control/index.html');
  const wallpaper = await app.page('/wallpaper/index.html');
  await control.waitFor('document.readyState === "complete"');
  await wallpaper.waitFor('document.readyState === "complete"');
  return { control, wallpaper };
}

const visibility = (page) => page.evaluate('document.visibilityState');

test('without config.json: wallpaper shown, control hidden, nothing written; exit_app', async () => {
  const app = await launch();
  try {
    await app.waitForLine(HIDDEN_LINE);
    assert.deepEqual(among(app.stdout, [...SETUP_LINES, HIDDEN_LINE, SHOWN_LINE]), [...SETUP_LINES, HIDDEN_LINE]);
    const { control, wallpaper } = await pages(app);
    assert.equal(await visibility(wallpaper), 'visible');
    assert.equal(await visibility(control), 'hidden');
    await app.waitForLine('壁纸窗口设置完成');
    assert.deepEqual(fs.readdirSync(path.dirname(configFile(app))), []);

    const config = await control.evaluate(() => window.__VELMORA__.core.invoke('get_config'));
    assert.equal(config.startup_behavior, 'wallpaper_only');
    assert.equal(config.components[0].x, 50);

    // The exit sequence holds the event loop (which also carries DevTools), so the
    // page asks a moment after this evaluation has answered.
    await control.evaluate(() => { setTimeout(() => window.__VELMORA__.core.invoke('exit_app'), 50); return true; });
    const { code } = await app.exited;
    assert.equal(code, 0);
    assert.deepEqual(among(app.stdout, EXIT_LINES), EXIT_LINES);
    assert.equal(fs.existsSync(configFile(app)), false);
  } finally {
    await app.stop();
  }
});

test('show_control, save_config to every window, close hides, a second start brings control back', async () => {
  const home = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'velmora-core-'));
  writeConfig(home, record({ startup_behavior: 'show_control' }));
  const app = await launch({ home });
  try {
    await app.waitForLine(SHOWN_LINE);
    const { control, wallpaper } = await pages(app);
    assert.equal(await visibility(control), 'visible');

    // Both windows listen; the control page saves a record of its own.
    for (const page of [control, wallpaper]) {
      await page.evaluate(() => {
        window.__heard = [];
        return window.__VELMORA__.event.listen('config-changed', (e) => window.__heard.push(e.payload))
          .then(() => true);
      });
    }
    const sent = record({ theme: 'light', wallpaper_type: 'countdown', startup_behavior: 'wallpaper_only',
      components: [{ id: 'c', type_: 'countdown', x: 0.1, y: 10, width: 1e1, height: 2, style: null, data: {} }] });
    const result = await control.evaluate((c) => window.__VELMORA__.core.invoke('save_config', { newConfig: c }), sent);
    assert.equal(result, null);
    const stored = JSON.parse(fs.readFileSync(configFile(app), 'utf8'));
    assert.equal(stored.startup_behavior, 'show_control');
    assert.equal(stored.theme, 'light');
    assert.match(fs.readFileSync(configFile(app), 'utf8'), /"x": 0\.1,\n\s+"y": 10\.0,\n\s+"width": 10\.0,/);
    for (const page of [control, wallpaper]) {
      await page.waitFor('window.__heard.length === 1');
      assert.deepEqual(await page.evaluate('window.__heard[0]'), stored);
    }

    // The close button hides the control window; its page lives on.
    await control.evaluate('window.__marker = 42');
    // This copy's control window only: other tests' programs run beside it, and the
    // wallpaper window is this copy's too.
    const ids = programWindows(app.child.pid, { name: '^Velmora 设置$' });
    assert.equal(ids.length, 1);
    const wallpaperTarget = (await app.targets()).find((t) => t.url.endsWith('/wallpaper/index.html')).id;
    for (const id of ids) execFileSync('python3', [path.join(__dirname, 'close_window.py'), String(id)]);
    await control.waitFor('document.visibilityState === "hidden"');
    assert.equal(await control.evaluate('window.__marker'), 42);
    // The wallpaper window took no close: still the same page, shown.
    assert.equal(await wallpaper.evaluate('document.visibilityState'), 'visible');
    assert.ok((await app.targets()).some((t) => t.id === wallpaperTarget));
    assert.ok(!app.stdout.some((l) => l.includes('重建壁纸窗口')), app.stdout.join('\n'));

    // A second copy hands over and ends with 0; the first shows its control window.
    const second = await launch({ home, args: ['--autostart'] });
    const { code: secondCode } = await second.exited;
    assert.equal(secondCode, 0);
    assert.ok(!second.stdout.includes('壁纸窗口已显示'));
    await control.waitFor('document.visibilityState === "visible"');
    assert.equal(await control.evaluate('window.__marker'), 42);
  } finally {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

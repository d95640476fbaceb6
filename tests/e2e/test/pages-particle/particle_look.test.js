'use strict';
// Particle pages in the program's own engine, looked at: the editor's sphere in a bright
// style leaves most of the window dark, its text formation shows letters apart, and a
// stored wallpaper page that sets no content policy of its own still reaches no host.

const assert = require('node:assert/strict');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { litShare, mostRunsInARow, openInControl } = require('../../lib/particle-look');
// The page tests' stand-in site and reaching page serve here as well.
const { startRecorder, reachingPage } = require('../../../pages/support/particle-recorder');

// The swarm on its targets, so the picture is the formation's own. On average: a shape
// that moves keeps a few particles a step behind it at a low frame rate.
const SETTLED = `(() => {
  const p = window.particles;
  if (!p || p.count === 0) return false;
  let off = 0;
  for (let k = 0; k < p.current.length; k++) off += Math.abs(p.current[k] - p.target[k]);
  return off / p.current.length < 0.3;
})()`;

test('the editor draws a sphere that leaves the window dark around it, and PARTICLES as letters apart', async () => {
  const app = await launch();
  try {
    await app.waitForLine('壁纸窗口设置完成', { timeout: 30000 });
    const control = await app.page('/control/index.html');
    await control.waitFor("document.readyState === 'complete'");
    await control.evaluate(() => window.__VELMORA__.core.invoke('open_control_window', {}));
    const editor = await openInControl(control, 'lizi/index.html');
    await editor.waitFor('window.STATE && window.particles && window.particles.count === 20000', { timeout: 30000 });
    // The fewest particles the editor offers: the picture tells the same, and a software
    // renderer draws it in time for the screenshots.
    await editor.evaluate(() => {
      const slider = document.getElementById('count-slider');
      slider.value = '5000';
      slider.dispatchEvent(new Event('input', { bubbles: true }));
      slider.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await editor.waitFor('window.particles.count === 5000', { timeout: 30000 });

    await editor.evaluate(() => document.querySelector('[data-style="glass"]').click());
    await editor.waitFor(SETTLED, { timeout: 120000 });
    const sphere = litShare(await control.screenshot());
    assert.ok(sphere > 0.02 && sphere < 0.35, `lit share of the glass sphere: ${sphere}`);

    await editor.evaluate(() => {
      document.querySelector('[data-style="spark"]').click();
      document.getElementById('text-input').value = '';
      document.getElementById('btn-text').click();
    });
    await editor.waitFor(`window.STATE.mode === 'text' && ${SETTLED}`, { timeout: 120000 });
    const runs = mostRunsInARow(await control.screenshot());
    assert.ok(runs >= 9, `separate lit runs across PARTICLES: ${runs}`);
  } finally {
    await app.stop();
  }
});

test('a stored wallpaper page without a policy of its own reaches no host from the display', async () => {
  const app = await launch();
  const site = await startRecorder();
  try {
    await app.waitForLine('壁纸窗口设置完成', { timeout: 30000 });
    const control = await app.page('/control/index.html');
    const wallpaper = await app.page('/wallpaper/index.html');
    await control.waitFor("document.readyState === 'complete'");
    // It reaches out every way it can, then turns white: proof that it ran.
    const page = reachingPage(site.origin, '<title>reach</title>', "document.documentElement.style.background = '#ffffff';");
    await control.evaluate(async (text) => {
      localStorage.setItem('current_particle_wallpaper_html', text);
      const record = await window.__VELMORA__.core.invoke('get_config');
      await window.__VELMORA__.core.invoke('save_config', { newConfig: { ...record, wallpaper_type: 'particle', wallpaper_url: null } });
    }, page);
    const display = wallpaper.frame('#wallpaper-iframe');
    await display.waitFor("location.pathname === '/particle/display.html' && document.getElementById('wallpaperFrame') !== null", { timeout: 30000 });
    const until = Date.now() + 30000;
    let share = 0;
    while (share < 0.9 && Date.now() < until) {
      await new Promise((r) => setTimeout(r, 500));
      share = litShare(await wallpaper.screenshot());
    }
    assert.ok(share >= 0.9, `the stored page ran (lit share ${share})`);
    await new Promise((r) => setTimeout(r, 1000));
    assert.deepEqual(site.hits, []);
  } finally {
    await app.stop();
    await site.close();
  }
});

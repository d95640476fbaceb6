'use strict';
// A wallpaper address of another scheme in config.json, as anyone who can write the file
// may leave it: the wallpaper shows its welcome screen, says why, and no code of the address
// reaches a command, at the start and when such an address comes with a later change.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { homeWithConfig, readConfig } = require('../../lib/home');
const { until } = require('../../lib/until');

// Were the address framed, this would run in the frame's empty document, in our origin.
const probe = (behavior) =>
  `parent.eval("window.__VELMORA__.core.invoke('save_startup_behavior',{behavior:'${behavior}'})")`;
const REFUSED = '拒绝加载壁纸: 地址的协议 javascript: 不是 http(s)，也不是本程序的页面，显示欢迎页';

function record(url) {
  return {
    version: '1.0.0',
    theme: 'dark',
    wallpaper_type: 'video',
    wallpaper_url: url,
    components: [],
    background: { type_: 'color', value: '#000000' },
    startup_behavior: 'wallpaper_only',
  };
}

test('a stored javascript: wallpaper reaches no command, now or after a change', async () => {
  const home = homeWithConfig('velmora-e2e-address-', record('javascript:' + probe('show_control')));
  const app = await launch({ home });
  try {
    const wallpaper = await app.page('/wallpaper/index.html');
    const frameSrc = () => wallpaper.evaluate(() => document.getElementById('wallpaper-iframe').getAttribute('src'));
    // The welcome screen clears the frame to about:blank; before the record is applied it has no address.
    await until(async () => (await frameSrc()) === 'about:blank', 'the welcome screen', 30000);
    assert.equal(await wallpaper.evaluate(() => getComputedStyle(document.getElementById('welcomePage')).display), 'flex');
    const said = () => [...app.stdout, ...app.stderr].filter((line) => line.includes(REFUSED)).length;
    await until(() => said() === 1, 'the line that says why', 30000);

    // A page of ours, then the address again as a change brings it (a leading space, mixed case).
    const save = (url) => wallpaper.evaluate((r) => window.__VELMORA__.core.invoke('save_config', { newConfig: r }), record(url));
    await save('../clock/clock-display.html?mode=clock');
    await until(async () => String(await frameSrc()).includes('/clock/clock-display.html'), 'the clock in the frame', 30000);
    await save(' JavaScript:' + probe('show_control'));
    await until(async () => (await frameSrc()) === 'about:blank', 'the welcome screen again', 30000);
    await until(() => said() === 2, 'the second line', 30000);

    // Whatever the probes would have called has had its time: the stored choice stands.
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.equal(await wallpaper.evaluate(() => window.__VELMORA__.core.invoke('get_startup_behavior')), 'wallpaper_only');
    assert.equal(readConfig(home).startup_behavior, 'wallpaper_only');
  } finally {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

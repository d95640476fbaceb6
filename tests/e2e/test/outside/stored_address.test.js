'use strict';
// A wallpaper address of another scheme in config.json, as anyone who can write the file
// may leave it, or text that is no address at all as the real engine reads it (an escaped or
// spaced-out javascript:, HTML entities in place of its characters, megabytes): the
// wallpaper shows its welcome screen and says why; none is framed as a path below the
// wallpaper page, and no code of it reaches a command, at the start and when such an
// address comes with a later change.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { addressRecord, homeWithConfig, readConfig, storeAddress } = require('../../lib/home');
const { until } = require('../../lib/until');

// Were the address framed, this would run in the frame's empty document, in our origin.
const probe = (behavior) =>
  `parent.eval("window.__VELMORA__.core.invoke('save_startup_behavior',{behavior:'${behavior}'})")`;
const line = (why) => '拒绝加载壁纸: ' + why + '，显示欢迎页';
const REFUSED = line('地址的协议 javascript: 不是 http(s)，也不是本程序的页面');
const NO_ADDRESS = line('地址的协议 (无法解析) 不是 http(s)，也不是本程序的页面');
const LONG = 'https://www.example.com/' + 'a'.repeat(2 * 1024 * 1024);

// Text that is no address, and the line that says why of each.
const SPELLINGS = [
  ['%6Aavascript:' + probe('show_control'), NO_ADDRESS],
  ['\u00a0javascript:' + probe('show_control'), NO_ADDRESS],
  ['javascript&colon;' + probe('show_control'), NO_ADDRESS],
  ['jav&#x09;ascript:' + probe('show_control'), NO_ADDRESS],
  ['../%6Aavascript:' + probe('show_control'), line('地址指向本程序，但不是本程序的页面')],
  [LONG, line(`地址长 ${LONG.length} 个字符，超过上限 8192 个字符`)],
];

test('a stored javascript: wallpaper, or text that is no address, reaches no command, now or after a change', async () => {
  const home = homeWithConfig('velmora-e2e-address-', addressRecord('javascript:' + probe('show_control')));
  const app = await launch({ home });
  try {
    const wallpaper = await app.page('/wallpaper/index.html');
    const frameSrc = () => wallpaper.evaluate(() => document.getElementById('wallpaper-iframe').getAttribute('src'));
    const welcome = () => wallpaper.evaluate(() => getComputedStyle(document.getElementById('welcomePage')).display === 'flex');
    // The welcome screen leaves a fresh frame without an address.
    await until(async () => (await frameSrc()) === null && (await welcome()), 'the welcome screen', 30000);
    assert.ok(await welcome());
    const said = (why = REFUSED) => [...app.stdout, ...app.stderr].filter((l) => l.includes(why)).length;
    await until(() => said() === 1, 'the line that says why', 30000);

    // A page of ours, then the address again as a change brings it (a leading space, mixed case).
    const save = (url) => storeAddress(wallpaper, url);
    await save('../clock/clock-display.html?mode=clock');
    await until(async () => String(await frameSrc()).includes('/clock/clock-display.html'), 'the clock in the frame', 30000);
    await save(' JavaScript:' + probe('show_control'));
    await until(async () => (await frameSrc()) === null && (await welcome()), 'the welcome screen again', 30000);
    await until(() => said() === 2, 'the second line', 30000);

    // Text that is no address, each as a change brings it.
    for (const [address, why] of SPELLINGS) {
      const name = JSON.stringify(address.slice(0, 30));
      // A page of ours between, so that each welcome screen is the answer to its own address.
      await save('../clock/clock-display.html?mode=clock');
      await until(async () => String(await frameSrc()).includes('/clock/clock-display.html'), `the clock before ${name}`, 30000);
      const before = said(why);
      await save(address);
      await until(async () => (await frameSrc()) === null && (await welcome()), `the welcome screen for ${name}`, 30000);
      await until(() => said(why) === before + 1, `the line for ${name}`, 30000);
    }
    // The long address is not echoed whole on the output.
    assert.ok([...app.stdout, ...app.stderr].every((l) => l.length < 4096), 'no line of megabytes');

    // Whatever the probes would have called has had its time: the stored choice stands.
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.equal(await wallpaper.evaluate(() => window.__VELMORA__.core.invoke('get_startup_behavior')), 'wallpaper_only');
    assert.equal(readConfig(home).startup_behavior, 'wallpaper_only');
  } finally {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

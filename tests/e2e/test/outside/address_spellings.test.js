'use strict';
// Stored wallpaper addresses that are no address at all, as the real engine reads them:
// an escaped or spaced-out javascript:, HTML entities in place of its characters, an
// address of megabytes. Each shows the welcome screen and says why on the program's
// output; none is framed as a path below the wallpaper page, and none reaches a command.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { homeWithConfig, readConfig } = require('../../lib/home');
const { until } = require('../../lib/until');

// Were the text run as script in a frame of ours, this would change the stored choice.
const PROBE = `parent.eval("window.__VELMORA__.core.invoke('save_startup_behavior',{behavior:'show_control'})")`;
const line = (why) => '拒绝加载壁纸: ' + why + '，显示欢迎页';
const NO_ADDRESS = line('地址的协议 (无法解析) 不是 http(s)，也不是本程序的页面');
const LONG = 'https://www.example.com/' + 'a'.repeat(2 * 1024 * 1024);

const SPELLINGS = [
  ['%6Aavascript:' + PROBE, NO_ADDRESS],
  ['\u00a0javascript:' + PROBE, NO_ADDRESS],
  ['javascript&colon;' + PROBE, NO_ADDRESS],
  ['jav&#x09;ascript:' + PROBE, NO_ADDRESS],
  ['../%6Aavascript:' + PROBE, line('地址指向本程序，但不是本程序的页面')],
  [LONG, line(`地址长 ${LONG.length} 个字符，超过上限 8192 个字符`)],
];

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

test('stored text that is no address shows the welcome screen and says why, at the start and after a change', async () => {
  const [first, firstWhy] = SPELLINGS[0];
  const home = homeWithConfig('velmora-e2e-spellings-', record(first));
  const app = await launch({ home });
  try {
    const wallpaper = await app.page('/wallpaper/index.html');
    const frameSrc = () => wallpaper.evaluate(() => document.getElementById('wallpaper-iframe').getAttribute('src'));
    const welcome = () => wallpaper.evaluate(() => getComputedStyle(document.getElementById('welcomePage')).display === 'flex');
    const said = (why) => [...app.stdout, ...app.stderr].filter((l) => l.includes(why)).length;
    const save = (url) => wallpaper.evaluate((r) => window.__VELMORA__.core.invoke('save_config', { newConfig: r }), record(url));

    await until(async () => (await frameSrc()) === 'about:blank' && (await welcome()), 'the welcome screen', 30000);
    await until(() => said(firstWhy) === 1, 'the line that says why', 30000);

    for (const [address, why] of SPELLINGS.slice(1)) {
      const name = JSON.stringify(address.slice(0, 30));
      // A page of ours between, so that each welcome screen is the answer to its own address.
      await save('../clock/clock-display.html?mode=clock');
      await until(async () => String(await frameSrc()).includes('/clock/clock-display.html'), `the clock before ${name}`, 30000);
      const before = said(why);
      await save(address);
      await until(async () => (await frameSrc()) === 'about:blank' && (await welcome()), `the welcome screen for ${name}`, 30000);
      await until(() => said(why) === before + 1, `the line for ${name}`, 30000);
    }
    // The long address is not echoed whole on the output.
    assert.ok([...app.stdout, ...app.stderr].every((l) => l.length < 4096), 'no line of megabytes');

    // Whatever a probe would have called has had its time: the stored choice stands.
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.equal(await wallpaper.evaluate(() => window.__VELMORA__.core.invoke('get_startup_behavior')), 'wallpaper_only');
    assert.equal(readConfig(home).startup_behavior, 'wallpaper_only');
  } finally {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

'use strict';
// The scripts under shared/ that the pages load: the adapter block, the theme functions with
// their per-page options, the toast, the service settings and the address check.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startEnv, until } = require('../support/browser');
const { PageApi } = require('../support/page-api');
const { appConfig } = require('../support/records');

let env;
before(async () => {
  env = await startEnv();
});
after(() => env.close());

async function withKit(options = {}, path = '__fixtures__/blank.html') {
  const opened = await env.open(path, options);
  for (const script of ['desktop-api.js', 'theme.js', 'toast.js', 'page-settings.js']) {
    await opened.page.addScriptTag({ url: `/shared/${script}` });
  }
  return opened;
}

const attr = (page) => page.evaluate(() => document.documentElement.getAttribute('data-theme'));

describe('shared/theme.js', () => {
  const CASES = [
    { name: 'desktop light, attribute removed', options: {}, answer: appConfig({ theme: 'light' }), theme: null },
    { name: 'desktop light, marked "light"', options: { light: 'light' }, answer: appConfig({ theme: 'light' }), theme: 'light' },
    { name: 'desktop failure keeps dark', options: {}, answer: PageApi.reject('x'), theme: 'dark', log: '获取配置失败:' },
    { name: 'dark only never removes', options: { darkOnly: true, failLog: '获取主题失败:' }, answer: PageApi.reject('x'), theme: 'dark', log: '获取主题失败:' },
    { name: 'browser, nothing stored', desktop: false, options: {}, theme: 'dark' },
    { name: 'browser, light stored', desktop: false, storage: { theme: 'light' }, options: {}, theme: null },
  ];
  for (const c of CASES) {
    it(`initTheme: ${c.name}`, async () => {
      const { page, api, logs, context } = await withKit({
        desktop: c.desktop !== false,
        storage: c.storage || null,
        answers: c.answer === undefined ? {} : { get_config: c.answer },
      });
      await page.evaluate((o) => {
        window.icons = [];
        return PageTheme.create({ ...o, onApply: (dark) => window.icons.push(dark) }).initTheme();
      }, c.options);
      assert.equal(await attr(page), c.theme);
      if (c.log) await until(() => logs.some((l) => l.startsWith(c.log)), c.log);
      if (api) assert.deepEqual(api.commands().map((x) => x.name), ['get_config']);
      await context.close();
    });
  }

  it('toggleTheme flips the look and saves through save_theme, or the "theme" key in a browser', async () => {
    const desk = await withKit({ answers: { get_config: appConfig({ theme: 'dark' }), save_theme: null } });
    await desk.page.evaluate(() => (window.t = PageTheme.create()).initTheme());
    assert.equal(await desk.page.evaluate(() => window.t.toggleTheme()), 'light');
    assert.equal(await attr(desk.page), null);
    await until(() => desk.api.commands('save_theme').length === 1);
    assert.deepEqual(desk.api.commands('save_theme')[0].args, { theme: 'light' });
    await desk.context.close();
    const web = await withKit({ desktop: false });
    await web.page.evaluate(() => PageTheme.create().toggleTheme());
    assert.equal(await web.page.evaluate(() => [document.documentElement.getAttribute('data-theme'), localStorage.getItem('theme')].join()), 'dark,dark');
    await web.context.close();
  });
});

describe('shared/desktop-api.js', () => {
  it('the adapter block: a light record never removes dark, goBack leaves a frame or navigates alone', async () => {
    const framed = await env.open('__fixtures__/host.html?src=/__fixtures__/blank.html', { answers: { get_config: appConfig({ theme: 'light' }), save_config: null } });
    const frame = await until(() => framed.page.mainFrame().childFrames()[0], 'the framed page');
    await frame.waitForLoadState('load');
    await frame.addScriptTag({ url: '/shared/desktop-api.js' });
    await frame.evaluate(() => {
      document.documentElement.setAttribute('data-theme', 'dark');
      VelmoraPage.installAdapter({ goBack: true });
    });
    await until(() => framed.api.commands('get_config').length === 1);
    assert.equal(await frame.evaluate(() => document.documentElement.getAttribute('data-theme')), 'dark');
    await frame.evaluate(() => window.DesktopAPI.saveConfig({ a: 1 }));
    assert.deepEqual(framed.api.commands('save_config')[0].args, { newConfig: { a: 1 } });
    await frame.evaluate(() => window.goBack());
    await until(async () => (await framed.page.evaluate(() => window.received)).length === 1);
    assert.deepEqual(await framed.page.evaluate(() => window.received), [{ action: 'goBack' }]);
    assert.ok(framed.logs.includes('页面运行在桌面端模式') && framed.logs.includes('桌面端返回'));
    await framed.context.close();

    const alone = await withKit({ answers: { get_config: appConfig() } });
    await alone.page.evaluate(() => VelmoraPage.installAdapter({ goBack: true }));
    await Promise.all([alone.page.waitForURL(/\/index\.html$/), alone.page.evaluate(() => window.goBack())]);
    await alone.context.close();
  });

  it('in a browser the adapter does nothing', async () => {
    const { page, logs, context } = await withKit({ desktop: false });
    assert.equal(await page.evaluate(() => [VelmoraPage.isDesktop, VelmoraPage.installAdapter({ goBack: true }), typeof window.DesktopAPI].join()), 'false,,undefined');
    assert.ok(!logs.includes('页面运行在桌面端模式'));
    await context.close();
  });
});

describe('shared/toast.js', () => {
  it('one element; a newer text replaces the shown one and restarts its time; markup stays text', async () => {
    const { page, context } = await withKit({ desktop: false, clock: new Date('2026-05-04T10:00:00Z') });
    await page.evaluate(() => {
      window.toast = PageToast.create({ duration: 3000, fade: 300 });
      window.toast.show('第一条');
    });
    await page.clock.runFor(2000);
    await page.evaluate(() => window.toast.show('<b>x</b>', 'error'));
    await page.clock.runFor(2500);
    const shown = () => page.evaluate(() => {
      const els = document.querySelectorAll('.toast');
      return { n: els.length, text: els[0].textContent, bold: els[0].querySelector('b') !== null, cls: els[0].className, display: els[0].style.display };
    });
    assert.deepEqual(await shown(), { n: 1, text: '<b>x</b>', bold: false, cls: 'toast error show', display: '' });
    await page.clock.runFor(500 + 300);
    assert.equal((await shown()).display, 'none');
    await context.close();
  });
});

describe('shared/page-settings.js', () => {
  it('takes the program\'s settings, the product\'s own in a browser, and refuses unknown keys', async () => {
    const desk = await withKit({ settings: { weather_service: 'http://127.0.0.1:9/', weather_key: 'k1' } });
    assert.deepEqual(await desk.page.evaluate(() => [PageSettings.base('weather_service'), PageSettings.get('weather_key'), PageSettings.get('bili_www')]), [
      'http://127.0.0.1:9',
      'k1',
      'https://www.bilibili.com',
    ]);
    assert.match(await desk.page.evaluate(() => { try { PageSettings.get('nope'); return 'no error'; } catch (e) { return e.message; } }), /unknown page setting: nope/);
    await desk.context.close();
    const web = await withKit({ desktop: false });
    assert.equal(await web.page.evaluate(() => PageSettings.get('weather_key')), 'Qm7TzR2vKp9WxL4nB');
    await web.context.close();
  });
});

describe('shared/page-address.js', () => {
  it('takes web pages and our own, read whole as the browser reads them, and says why of the rest', async () => {
    const { page, context } = await withKit({ desktop: false });
    await page.addScriptTag({ url: '/shared/page-address.js' });
    const origin = env.origin;
    const why = (scheme) => '地址的协议 ' + (scheme || '(无法解析)') + ' 不是 http(s)，也不是本程序的页面';
    const no = (scheme) => ({ ok: false, scheme, why: why(scheme) });
    const notOurs = { ok: false, scheme: 'http:', why: '地址指向本程序，但不是本程序的页面' };
    const long = 'https://www.example.com/' + 'a'.repeat(8192 - 24);
    const cases = [
      ['https://player.example.net/p.html?bvid=1', { ok: true, href: 'https://player.example.net/p.html?bvid=1', own: false }],
      [' HTTP://Example.NET/a', { ok: true, href: 'http://example.net/a', own: false }],
      ['../clock/clock-display.html?mode=clock', { ok: true, href: `${origin}/clock/clock-display.html?mode=clock`, own: true }],
      ['/custom/player.html?source=cache&key=k', { ok: true, href: `${origin}/custom/player.html?source=cache&key=k`, own: true }],
      [' ./page.html#x', { ok: true, href: `${origin}/__fixtures__/page.html#x`, own: true }],
      [long, { ok: true, href: long, own: false }],
      ['javascript:alert(1)', no('javascript:')],
      [' JavaScript:alert(1)', no('javascript:')],
      ['\tjava\nscript:alert(1)', no('javascript:')],
      ['data:text/html,x', no('data:')],
      ['file:///etc/passwd', no('file:')],
      [`blob:${origin}/0b1c`, no('blob:')],
      ['about:blank', no('about:')],
      ['https://', no('')],
      // Text that is no address: never a path below the page's folder.
      ['%6Aavascript:alert(1)', no('')],
      ['\u00a0javascript:alert(1)', no('')],
      ['javascript&colon;alert(1)', no('')],
      ['jav&#x09;ascript:alert(1)', no('')],
      ['clock/clock-display.html', no('')],
      ['www.example.com/page', no('')],
      ['?mode=clock', no('')],
      ['//www.example.com/page', no('')],
      ['/\\www.example.com/page', no('')],
      [long + 'a', { ok: false, scheme: '', why: '地址长 8193 个字符，超过上限 8192 个字符' }],
    ];
    for (const [address, expected] of cases) {
      assert.deepEqual(await page.evaluate((a) => PageAddress.check(a), address), expected, String(address).slice(0, 80));
    }
    // Asked for a page: a path of ours must name a page file.
    const pages = [
      ['../clock/clock-display.html?mode=clock', { ok: true, href: `${origin}/clock/clock-display.html?mode=clock`, own: true }],
      ['https://www.example.com/', { ok: true, href: 'https://www.example.com/', own: false }],
      ['../%6Aavascript:alert(1)', notOurs],
      ['/clock/', notOurs],
      ['/shared/page-address.js', notOurs],
      ['../clock/clock-display.html%3F', notOurs],
      ['%6Aavascript:alert(1)', no('')],
    ];
    for (const [address, expected] of pages) {
      assert.deepEqual(await page.evaluate((a) => PageAddress.check(a, { page: true }), address), expected, address);
    }
    assert.deepEqual(await page.evaluate(() => PageAddress.check('/clock/')), { ok: true, href: `${origin}/clock/`, own: true });
    assert.equal(
      await page.evaluate(() => [PageAddress.refusal('data:'), PageAddress.refusal(''), PageAddress.tooLong('x'), PageAddress.tooLong('x'.repeat(2097152))].join('|')),
      why('data:') + '|' + why('') + '||地址长 2097152 个字符，超过上限 8192 个字符',
    );
    await context.close();
  });
});

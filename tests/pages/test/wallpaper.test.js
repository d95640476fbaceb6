'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startEnv, until } = require('../support/browser');
const { PageApi } = require('../support/page-api');
const { appConfig } = require('../support/records');

const PAGE = 'wallpaper/index.html';
let env;
before(async () => {
  env = await startEnv();
});
after(async () => {
  await env.close();
});

// What the page shows: which of the three parts is displayed, and with what address.
function shown(page) {
  return page.evaluate(() => {
    const frame = document.getElementById('wallpaper-iframe');
    const video = document.getElementById('local-video-player');
    const welcome = document.getElementById('welcomePage');
    const visible = (el) => getComputedStyle(el).display !== 'none';
    const parts = [];
    if (visible(frame)) parts.push('frame');
    if (visible(video)) parts.push('video');
    if (visible(welcome)) parts.push('welcome');
    return {
      parts,
      frameSrc: frame.src,
      sandbox: frame.getAttribute('sandbox'),
      videoSrc: video.getAttribute('src'),
    };
  });
}

async function openWith(answers, options = {}) {
  const opened = await env.open(PAGE, { answers, ...options });
  await until(
    () => opened.logs.some((l) => l.startsWith('初始配置:') || l.startsWith('获取配置失败:')),
    'the initial configuration',
  );
  return opened;
}

describe('wallpaper page: what each configuration shows', () => {
  const ORIGIN = () => env.origin;
  const cases = [
    { name: 'particle with no address', config: { wallpaper_type: 'particle' }, parts: ['frame'], frame: () => `${ORIGIN()}/particle/display.html` },
    { name: 'particle wins over a video address', config: { wallpaper_type: 'particle', wallpaper_url: 'C:\\v\\a.mp4' }, parts: ['frame'], frame: () => `${ORIGIN()}/particle/display.html` },
    { name: 'the stored default (clock, no address)', config: {}, parts: ['welcome'] },
    { name: 'an empty address', config: { wallpaper_url: '' }, parts: ['welcome'] },
    { name: 'a relative display address with its query', config: { wallpaper_url: '../clock/clock-display.html?mode=clock&color=%23ffffff' }, parts: ['frame'], frame: () => `${ORIGIN()}/clock/clock-display.html?mode=clock&color=%23ffffff`, sandbox: null },
    { name: 'an address from our root', config: { wallpaper_type: 'custom', wallpaper_url: '/custom/player.html?source=cache&key=k1' }, parts: ['frame'], frame: () => `${ORIGIN()}/custom/player.html?source=cache&key=k1`, sandbox: null },
    { name: 'an outside player is sandboxed', config: { wallpaper_type: 'bilibili', wallpaper_url: 'https://player.example.net/player.html?bvid=BV1xx' }, parts: ['frame'], frame: () => 'https://player.example.net/player.html?bvid=BV1xx', sandbox: 'allow-scripts allow-same-origin allow-forms allow-presentation' },
    { name: 'upper-case MP4 is not a video', config: { wallpaper_url: 'https://cdn.example.net/clip.MP4' }, parts: ['frame'], frame: () => 'https://cdn.example.net/clip.MP4' },
    { name: 'a Windows path is converted', config: { wallpaper_type: 'custom', wallpaper_url: 'C:\\Users\\li\\Velmora\\downloads\\视频 1.mp4' }, parts: ['video'], video: 'asset://localhost/' + encodeURIComponent('C:\\Users\\li\\Velmora\\downloads\\视频 1.mp4'), converted: true },
    { name: 'an absolute path here is converted', config: { wallpaper_type: 'custom', wallpaper_url: '/home/li/.config/Velmora/downloads/a b.flv' }, parts: ['video'], video: 'asset://localhost/' + encodeURIComponent('/home/li/.config/Velmora/downloads/a b.flv'), converted: true },
    { name: 'a file:// address is used unchanged', config: { wallpaper_url: 'file:///C:/videos/a.mp4' }, parts: ['video'], video: 'file:///C:/videos/a.mp4' },
    { name: 'an asset:// address is used unchanged', config: { wallpaper_url: 'asset://localhost/%2Fhome%2Fa.webm' }, parts: ['video'], video: 'asset://localhost/%2Fhome%2Fa.webm' },
    { name: 'a web address ending in .mp4 plays in the video element', config: { wallpaper_url: 'https://cdn.example.net/clip.mp4' }, parts: ['video'], video: 'https://cdn.example.net/clip.mp4' },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const { page, logs } = await openWith({ get_config: appConfig(c.config) });
      const s = await shown(page);
      assert.deepEqual(s.parts, c.parts);
      if (c.frame) assert.equal(s.frameSrc, c.frame());
      if ('sandbox' in c) assert.equal(s.sandbox, c.sandbox);
      if (c.video) assert.equal(s.videoSrc, c.video);
      if (c.parts[0] !== 'frame') assert.ok(s.frameSrc === '' || s.frameSrc === 'about:blank', s.frameSrc);
      if (c.parts[0] !== 'video') assert.equal(s.videoSrc, null);
      assert.equal(logs.some((l) => l.startsWith('转换后的视频URL:')), Boolean(c.converted));
      await page.context().close();
    });
  }
});

describe('wallpaper page: following the configuration', () => {
  it('listens to config-changed before it asks for the configuration', async () => {
    const { page, api } = await openWith({ get_config: appConfig() });
    const listen = api.listens('config-changed');
    const get = api.commands('get_config');
    assert.equal(listen.length, 1);
    assert.equal(get.length, 1);
    assert.ok(listen[0].at < get[0].at);
    assert.deepEqual(get[0].args, {});
    await page.context().close();
  });

  it('a change while get_config is still on its way is not lost', async () => {
    let release;
    const pending = new Promise((r) => (release = r));
    const opened = await env.open(PAGE, { answers: { get_config: () => pending } });
    await until(() => opened.api.commands('get_config').length === 1);
    const probe = `${env.origin}/__fixtures__/frame-probe.html`;
    assert.equal(await opened.api.emit('config-changed', appConfig({ wallpaper_url: probe })), 1);
    assert.equal((await shown(opened.page)).frameSrc, probe);
    release(appConfig({ wallpaper_url: probe }));
    await opened.page.context().close();
  });

  it('the same record twice loads the frame again', async () => {
    const probe = `${env.origin}/__fixtures__/frame-probe.html`;
    const { page, api } = await openWith({ get_config: appConfig({ wallpaper_url: probe }) });
    const loads = async () => {
      const f = page.frames().find((x) => x.url() === probe);
      return f ? f.evaluate(() => window.probe && window.probe.loads).catch(() => 0) : 0;
    };
    await until(async () => (await loads()) === 1, 'first load');
    await api.emit('config-changed', appConfig({ wallpaper_url: probe }));
    await until(async () => (await loads()) === 2, 'second load');
    await page.context().close();
  });

  it('the same video record twice starts the video again', async () => {
    const { page, api } = await openWith({ get_config: appConfig({ wallpaper_url: 'https://cdn.example.net/clip.mp4' }) });
    // Let the first load end (the address cannot be reached) before counting new starts.
    await page.waitForFunction(() => document.getElementById('local-video-player').error !== null);
    await page.evaluate(() => {
      window.starts = 0;
      document.getElementById('local-video-player').addEventListener('loadstart', () => window.starts++);
    });
    await api.emit('config-changed', appConfig({ wallpaper_url: 'https://cdn.example.net/clip.mp4' }));
    await page.waitForFunction(() => window.starts >= 1);
    await page.context().close();
  });

  it('a failed get_config shows the welcome screen and later changes still apply', async () => {
    const { page, api, logs } = await openWith({ get_config: PageApi.reject('poisoned lock: another task failed inside') });
    assert.ok(logs.some((l) => l.startsWith('获取配置失败:')));
    assert.deepEqual((await shown(page)).parts, ['welcome']);
    await api.emit('config-changed', appConfig({ wallpaper_type: 'particle' }));
    assert.deepEqual((await shown(page)).parts, ['frame']);
    await page.context().close();
  });

  it('a null payload changes nothing; a welcome record clears frame and video', async () => {
    const { page, api } = await openWith({ get_config: appConfig({ wallpaper_url: 'https://cdn.example.net/clip.mp4' }) });
    await api.emit('config-changed', null);
    assert.deepEqual((await shown(page)).parts, ['video']);
    await api.emit('config-changed', appConfig({ wallpaper_url: 'https://player.example.net/p' }));
    const framed = await shown(page);
    assert.deepEqual(framed.parts, ['frame']);
    assert.equal(framed.videoSrc, null);
    await api.emit('config-changed', appConfig());
    const s = await shown(page);
    assert.deepEqual(s.parts, ['welcome']);
    assert.equal(s.frameSrc, '');
    await page.context().close();
  });

  it('a conversion that throws leaves the raw path as the source', async () => {
    const opened = await env.open(null, { answers: { get_config: appConfig({ wallpaper_url: 'C:\\v\\a.mp4' }) } });
    await opened.page.addInitScript(() => {
      window.__velmoraTestConvertThrows = 'bad path';
    });
    await opened.page.goto(`${env.origin}/${PAGE}`);
    await until(() => opened.logs.some((l) => l.startsWith('转换文件路径失败:')));
    assert.equal((await shown(opened.page)).videoSrc, 'C:\\v\\a.mp4');
    await opened.page.context().close();
  });

  it('in a plain browser shows only the welcome screen', async () => {
    const { page, logs } = await env.open(PAGE, { desktop: false });
    await page.waitForLoadState('load');
    assert.equal(await page.evaluate(() => typeof window.__VELMORA__), 'undefined');
    assert.deepEqual((await shown(page)).parts, ['welcome']);
    assert.ok(!logs.some((l) => l.startsWith('加载壁纸:')));
    assert.equal(await page.title(), 'Velmora Wallpaper');
    await page.context().close();
  });

  it('an outside page in the frame can neither navigate the window nor open pop-ups', async () => {
    const outside = env.origin.replace('127.0.0.1', 'localhost') + '/__fixtures__/escape.html';
    const { page, context } = await openWith({ get_config: appConfig({ wallpaper_url: outside }) });
    await until(() => page.frames().some((f) => f.url() === outside), 'the outside page');
    const f = page.frames().find((x) => x.url() === outside);
    await f.waitForFunction(() => document.title !== 'outside page');
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(page.url(), `${env.origin}/${PAGE}`);
    assert.equal(context.pages().length, 1);
    assert.equal((await shown(page)).sandbox, 'allow-scripts allow-same-origin allow-forms allow-presentation');
    await context.close();
  });
});

describe('wallpaper page: only web pages and our own are framed', () => {
  // What a stored address of another scheme would do, were it framed: reach the page API
  // through the parent, which has our origin.
  const PROBE = "parent.eval(\"window.__VELMORA__.core.invoke('save_startup_behavior',{behavior:'show_control'})\")";
  const cases = [
    { address: 'javascript:' + PROBE, scheme: 'javascript:' },
    { address: ' JavaScript:' + PROBE, scheme: 'javascript:' },
    { address: 'java\tscript:' + PROBE, scheme: 'javascript:' },
    { address: 'JAVASCRIPT:' + PROBE + '//.mp4', scheme: 'javascript:' },
    { address: 'data:text/html,<script>' + PROBE + '</script>', scheme: 'data:' },
    { address: 'data:video/mp4;base64,AAAA.mp4', scheme: 'data:' },
    // "file://" itself is a local video (played, never framed); any other form is refused.
    { address: 'FILE:///home/li/page.html', scheme: 'file:' },
    { address: 'file:/etc/passwd', scheme: 'file:' },
    { address: 'blob:http://127.0.0.1/0b1c', scheme: 'blob:' },
    { address: 'about:srcdoc', scheme: 'about:' },
    { address: 'ftp://files.example.net/a.html', scheme: 'ftp:' },
    { address: 'vbscript:msgbox(1)', scheme: 'vbscript:' },
    { address: 'http://', scheme: '' },
    // Text that is no address, read whole: never a path below the wallpaper's folder.
    { address: '%6Aavascript:' + PROBE, scheme: '' },
    { address: '\u00a0javascript:' + PROBE, scheme: '' },
    { address: 'javascript&colon;' + PROBE, scheme: '' },
    { address: 'jav&#x09;ascript:' + PROBE, scheme: '' },
    { address: '&#106;avascript:' + PROBE, scheme: '' },
    { address: 'javascript%3A' + PROBE, scheme: '' },
    { address: 'clock-display.html?mode=clock', scheme: '' },
    { address: '../%6Aavascript:' + PROBE, why: '地址指向本程序，但不是本程序的页面' },
    { address: '/wallpaper/', why: '地址指向本程序，但不是本程序的页面' },
    { address: 'https://www.example.com/' + 'a'.repeat(2 * 1024 * 1024), why: '地址长 2097176 个字符，超过上限 8192 个字符' },
    { address: 'C:\\videos\\' + 'a'.repeat(9000) + '.mp4', why: '地址长 9014 个字符，超过上限 8192 个字符' },
  ];
  for (const c of cases) {
    it(`${JSON.stringify(c.address).slice(0, 60)} shows the welcome screen and says why`, async () => {
      const { page, api, logs, context } = await openWith({ get_config: appConfig({ wallpaper_type: 'video', wallpaper_url: c.address }) });
      const why = '拒绝加载壁纸: ' + (c.why || '地址的协议 ' + (c.scheme || '(无法解析)') + ' 不是 http(s)，也不是本程序的页面') + '，显示欢迎页';
      await until(() => logs.includes(why), why);
      const s = await shown(page);
      assert.deepEqual(s.parts, ['welcome']);
      assert.ok(s.frameSrc === '' || s.frameSrc === 'about:blank', s.frameSrc);
      assert.equal(s.videoSrc, null);
      // Long enough for a framed script to have run.
      await new Promise((r) => setTimeout(r, 300));
      assert.deepEqual(api.commands().map((x) => x.name), ['get_config']);
      await context.close();
    });
  }

  it('a change to a refused address clears what was shown before', async () => {
    const probe = `${env.origin}/__fixtures__/frame-probe.html`;
    const { page, api, logs, context } = await openWith({ get_config: appConfig({ wallpaper_url: probe }) });
    assert.deepEqual((await shown(page)).parts, ['frame']);
    await api.emit('config-changed', appConfig({ wallpaper_url: 'javascript:parent.document.title="x"' }));
    assert.deepEqual((await shown(page)).parts, ['welcome']);
    assert.ok(logs.some((l) => l.startsWith('拒绝加载壁纸: 地址的协议 javascript:')));
    assert.notEqual(await page.title(), 'x');
    await context.close();
  });
});

describe('wallpaper page: blocking', () => {
  let opened;
  before(async () => {
    opened = await openWith({ get_config: appConfig() });
  });
  after(async () => {
    await opened.context.close();
  });

  const keys = [
    { key: 'F12', blocked: true },
    { key: 'I', ctrl: true, shift: true, blocked: true },
    { key: 'J', ctrl: true, shift: true, blocked: true },
    { key: 'C', ctrl: true, shift: true, blocked: true },
    { key: 'i', ctrl: true, shift: true, blocked: false },
    { key: 'I', ctrl: true, blocked: false },
    { key: 'u', ctrl: true, blocked: true },
    { key: 'U', ctrl: true, shift: true, blocked: false },
    { key: 'F11', blocked: true },
    { key: 'a', ctrl: true, blocked: false },
    { key: 'F5', blocked: false },
  ];
  for (const k of keys) {
    const label = `${k.ctrl ? 'Ctrl+' : ''}${k.shift ? 'Shift+' : ''}${k.key}`;
    it(`${label} is ${k.blocked ? '' : 'not '}blocked`, async () => {
      const prevented = await opened.page.evaluate(({ key, ctrl, shift }) => {
        const e = new KeyboardEvent('keydown', { key, ctrlKey: !!ctrl, shiftKey: !!shift, bubbles: true, cancelable: true });
        document.body.dispatchEvent(e);
        return e.defaultPrevented;
      }, k);
      assert.equal(prevented, k.blocked);
    });
  }

  it('F11 is logged, the context menu is cancelled', async () => {
    assert.ok(opened.logs.includes('[禁止全屏] 拦截 F11 全屏快捷键'));
    assert.ok(opened.logs.includes('[禁止全屏] 全屏功能已禁用'));
    const prevented = await opened.page.evaluate(() => {
      const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      document.body.dispatchEvent(e);
      return e.defaultPrevented;
    });
    assert.equal(prevented, true);
  });

  it('full-screen requests are refused, the prefixed one does nothing', async () => {
    const answer = await opened.page.evaluate(() =>
      document.getElementById('welcomePage').requestFullscreen().then(() => 'granted', (e) => e.message),
    );
    assert.equal(answer, 'Fullscreen is disabled in wallpaper mode');
    assert.equal(await opened.page.evaluate(() => document.body.webkitRequestFullscreen()), undefined);
    assert.equal(await opened.page.evaluate(() => document.fullscreenElement), null);
    assert.ok(opened.logs.includes('[禁止全屏] 拦截到全屏请求'));
    assert.ok(opened.logs.includes('[禁止全屏] 拦截到 webkit 全屏请求'));
  });

  it('a framed page asking for full screen is answered fullscreenDenied', async () => {
    const probe = `${env.origin}/__fixtures__/frame-probe.html`;
    await opened.api.emit('config-changed', appConfig({ wallpaper_url: probe }));
    await until(() => opened.page.frames().some((f) => f.url() === probe));
    const f = opened.page.frames().find((x) => x.url() === probe);
    await f.waitForFunction(() => window.probe);
    assert.deepEqual(await f.evaluate(() => window.probe.requestFullscreen()), { type: 'fullscreenDenied' });
    assert.ok(opened.logs.includes('[禁止全屏] 拦截到 iframe 全屏请求'));
  });
});

describe('wallpaper page: the full-screen check every 500 ms', () => {
  it('leaves full screen of the page and of a same-origin frame', async () => {
    const probe = `${env.origin}/__fixtures__/frame-probe.html`;
    const { page, logs, context } = await openWith({ get_config: appConfig({ wallpaper_url: probe }) }, { clock: new Date('2026-03-01T08:00:00Z') });
    await until(() => page.frames().some((f) => f.url() === probe));
    await page.frames().find((x) => x.url() === probe).waitForFunction(() => window.probe);
    const fake = (doc) => {
      doc.exits = 0;
      Object.defineProperty(doc, 'fullscreenElement', { configurable: true, get: () => doc.body });
      doc.exitFullscreen = () => {
        doc.exits++;
        return Promise.reject(new Error('not in full screen'));
      };
    };
    // Freeze time at an arbitrary phase of the 500 ms check: from then on every 500 ms of
    // fake time holds exactly one check.
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
    await page.evaluate(`(${fake})(document); (${fake})(document.getElementById('wallpaper-iframe').contentDocument)`);
    await page.clock.runFor(500);
    assert.deepEqual(
      await page.evaluate(() => [document.exits, document.getElementById('wallpaper-iframe').contentDocument.exits]),
      [1, 1],
    );
    await page.clock.runFor(500);
    assert.equal(await page.evaluate(() => document.exits), 2);
    assert.ok(logs.includes('[禁止全屏] 定时检查：检测到全屏，强制退出'));
    assert.ok(logs.includes('[禁止全屏] 定时检查：检测到 iframe 内全屏，强制退出'));
    assert.ok(!logs.some((l) => l.startsWith('PAGEERROR')), logs.join('\n'));
    await context.close();
  });
});

describe('wallpaper page: a site\'s history starts at its own first page', () => {
  // Another origin than the page's, as a web wallpaper is.
  const site = (name) => `${env.origin.replace('127.0.0.1', 'localhost')}/__fixtures__/history-site.html?page=${name}`;
  const framed = (page) => page.frames().find((f) => f.parentFrame() === page.mainFrame());
  const at = async (page, name) => {
    await until(async () => {
      const f = framed(page);
      return f && f.url() === site(name) && (await f.evaluate(() => document.readyState === 'complete').catch(() => false));
    }, `the site's page ${name}`);
  };
  // The site's own script, then time for whatever it started.
  const inSite = async (page, code) => {
    await framed(page).evaluate(code);
    await new Promise((r) => setTimeout(r, 500));
  };

  it('the wallpaper page\'s own loads leave no entry: back on the site\'s first page stays there, within the site back and forward work', async () => {
    const { page, api, context } = await openWith({ get_config: appConfig({ wallpaper_url: site('a1') }) });
    await at(page, 'a1');
    await inSite(page, `location.href = ${JSON.stringify(site('a2'))}`);
    await at(page, 'a2');
    // Then one of our pages, the welcome screen, and the next site.
    await api.emit('config-changed', appConfig({ wallpaper_url: `${env.origin}/__fixtures__/frame-probe.html` }));
    await until(() => framed(page) && framed(page).url().endsWith('/frame-probe.html'), 'our page');
    await api.emit('config-changed', appConfig());
    await api.emit('config-changed', appConfig({ wallpaper_url: site('b1') }));
    await at(page, 'b1');

    await inSite(page, `location.href = ${JSON.stringify(site('b2'))}`);
    await at(page, 'b2');
    await inSite(page, 'history.back()');
    await at(page, 'b1');
    await inSite(page, 'history.forward()');
    await at(page, 'b2');
    await inSite(page, 'history.go(-1)');
    await at(page, 'b1');
    // The first page: nothing before it is the site's own.
    for (const code of ['history.back()', 'history.go(-1)', 'history.go(-3)']) {
      await inSite(page, code);
      await at(page, 'b1');
      assert.deepEqual((await shown(page)).parts, ['frame'], code);
      assert.equal(page.frames().length, 2, code);
    }
    assert.equal(page.url(), `${env.origin}/${PAGE}`);
    await context.close();
  });
});

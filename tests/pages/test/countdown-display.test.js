'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startEnv, until } = require('../support/browser');
const { openAt, sibling, writeRecord, postBackground, PNG_DATA, VIDEO_DATA } = require('../support/display-pages');
const { countdownBoxes, keepsSetSize } = require('../support/layout-boxes');
const { COUNTDOWN_LAYOUTS, COUNTDOWN_DAYS, WINDOWS, countdownAddress, countdownFaults } = require('../support/layout-cases');

const PAGE = 'countdown/countdown-display.html';
const GAOKAO = '?title=2028%E5%B9%B4%E9%AB%98%E8%80%83&target=2028-06-07T09%3A00%3A00&bg=%23ff0000&accent=%23ff0000&text=%23ff0000&layout=right&datePos=below';
let env;
before(async () => {
  env = await startEnv();
});
after(async () => {
  await env.close();
});

async function openDisplay(query, options = {}) {
  const opened = await openAt(env, PAGE + query, options);
  await opened.page.waitForFunction(() => document.getElementById('title').textContent !== '');
  return opened;
}

const shown = (page) => page.evaluate(() => ({
  title: document.getElementById('title').textContent,
  date: document.getElementById('dateLine').textContent,
  units: ['days', 'hours', 'minutes', 'seconds'].map((id) => document.getElementById(id).textContent),
}));

describe('countdown display: the time left', () => {
  const cases = [
    { name: 'two days to the minute', at: '2028-06-05T08:59:59.500', units: ['02', '00', '00', '00'] },
    { name: '400 days before', at: '2027-05-04T09:00:00', units: ['400', '00', '00', '00'] },
    { name: 'an hour and a bit', at: '2028-06-07T07:48:30', units: ['00', '01', '11', '30'] },
    { name: 'the target itself', at: '2028-06-07T09:00:00', units: ['00', '00', '00', '00'] },
    { name: 'a target in the past', at: '2029-01-01T00:00:00', units: ['00', '00', '00', '00'] },
  ];
  for (const c of cases) {
    it(`${c.name}: ${c.units.join(' ')}`, async () => {
      const { page, context } = await openDisplay(GAOKAO, { at: c.at });
      assert.deepEqual(await shown(page), { title: '2028年高考', date: '2028年06月07日 09:00', units: c.units });
      await context.close();
    });
  }

  it('counts down every second across a day and into the new year, then stays at zero', async () => {
    const { page, context } = await openDisplay('?title=2027%E5%B9%B4%E5%85%83%E6%97%A6&target=2027-01-01T00%3A00%3A00', { at: '2026-12-30T23:59:58' });
    const units = async () => (await shown(page)).units;
    const separators = () => page.evaluate(() => getComputedStyle(document.querySelector('.sep')).opacity);
    assert.deepEqual([await units(), await separators()], [['01', '00', '00', '02'], '0.7']);
    await page.clock.runFor(1000);
    // The separators pulse with the tick.
    assert.deepEqual([await units(), await separators()], [['01', '00', '00', '01'], '0.4']);
    await page.clock.runFor(2000);
    assert.deepEqual(await units(), ['00', '23', '59', '59']);
    await page.clock.runFor(86399 * 1000 - 1000);
    assert.deepEqual(await units(), ['00', '00', '00', '01']);
    await page.clock.runFor(1000);
    assert.deepEqual(await units(), ['00', '00', '00', '00']);
    await page.clock.runFor(10000);
    assert.deepEqual(await shown(page), { title: '2027年元旦', date: '2027年01月01日 00:00', units: ['00', '00', '00', '00'] });
    await context.close();
  });
});

describe('countdown display: the address', () => {
  it('without a title shows 倒计时; "+" stands for a space; markup is text', async () => {
    const plain = await openDisplay('?target=2028-06-07T09:00:00');
    assert.equal((await shown(plain.page)).title, '倒计时');
    await plain.context.close();
    const spaced = await openDisplay('?title=My+Big+Day&target=2028-06-07T09%3A00%3A00');
    assert.equal((await shown(spaced.page)).title, 'My Big Day');
    await spaced.context.close();
    const markup = '<img src=x onerror="window.hacked=1">\'"';
    const probe = await openDisplay('?' + new URLSearchParams([['title', markup], ['target', '2028-06-07T09:00:00']]).toString());
    assert.equal((await shown(probe.page)).title, markup);
    assert.equal(await probe.page.evaluate(() => [window.hacked, document.querySelectorAll('img').length]).then(JSON.stringify), '[null,0]');
    await probe.context.close();
  });

  it('without a target opens the settings page beside it', async () => {
    const { page, context } = await openAt(env, PAGE + '?title=x', { desktop: false });
    await page.waitForURL((u) => u.pathname === '/countdown/countdown.html');
    await context.close();
  });

  it('an unreadable target shows zeros and no date', async () => {
    const { page, context } = await openDisplay('?title=x&target=soon');
    assert.deepEqual(await shown(page), { title: 'x', date: '', units: ['00', '00', '00', '00'] });
    await context.close();
  });

  it('reads nothing from its colour and layout values, and its console is silent', async () => {
    const { page, logs, context } = await openDisplay(GAOKAO);
    const look = await page.evaluate(() => [getComputedStyle(document.body).backgroundColor, getComputedStyle(document.getElementById('days')).color, document.body.className]);
    // With no look stored: not the "dark" theme the settings panel marks by default.
    assert.deepEqual(look, ['rgb(15, 15, 35)', 'rgb(0, 212, 170)', 'pos-center']);
    assert.deepEqual(logs, []);
    await context.close();
  });
});

describe('countdown display: the stored look', () => {
  it('paints the stored colours, a colour text only when it is a colour', async () => {
    const { page, context } = await openDisplay(GAOKAO, {
      storage: {
        countdownWallpaperBg: '#0F172A', countdownWallpaperAccent: '#60A5FA', countdownWallpaperText: 'url(javascript:alert(1))', countdownWallpaperTextSecondary: '#94A3B8',
      },
    });
    const look = await page.evaluate(() => {
      const s = getComputedStyle(document.documentElement);
      return [getComputedStyle(document.body).backgroundColor, s.getPropertyValue('--glow').trim(), getComputedStyle(document.getElementById('title')).color,
        getComputedStyle(document.getElementById('dateLine')).color];
    });
    assert.deepEqual(look, ['rgb(15, 23, 42)', 'rgba(96, 165, 250, 0.3)', 'rgb(255, 255, 255)', 'rgb(148, 163, 184)']);
    await context.close();
  });

  const positions = [['center', 'pos-center'], ['right', 'pos-right'], ['top', 'pos-top'], ['right-top', 'pos-right-top'], ['bottom', 'pos-bottom'], ['left', 'pos-center']];
  for (const [word, cls] of positions) {
    it(`the position "${word}" lays it out as ${cls}`, async () => {
      const { page, context } = await openDisplay(GAOKAO, { storage: { countdownTextPosition: word, countdownCustomLayout: JSON.stringify({ enabled: false, posX: 10 }) } });
      assert.equal(await page.evaluate(() => document.body.className), cls);
      if (word === 'right') {
        const edge = await page.evaluate(() => innerWidth - document.querySelector('.countdown').getBoundingClientRect().right);
        assert.equal(Math.round(edge), Math.round(1280 * 0.08));
        // Numbers of 10 % of the width, at most 120 px, where their unit holds them.
        const size = await page.evaluate(keepsSetSize, ['#days', '.unit', 120]);
        assert.ok(size.keeps, JSON.stringify(size));
      }
      await context.close();
    });
  }

  // Centres of the number row and the date line in a 1280 x 800 window; a centre too near
  // an edge moves inwards, the date line with the row, so that both are seen whole.
  const layouts = [
    { name: 'an enabled layout without fields takes the defaults', layout: { enabled: true }, vars: ['30px', '1', '1'], units: [640, 400], date: [640, 240] },
    { name: 'stored zeros stay zeros, the row moved inwards to be whole', layout: { enabled: true, posX: 0, posY: 0, dateOffset: 0, gap: 20, scale: 50, fontSize: 150 }, vars: ['10px', '0.5', '1.5'], units: 'inside', date: 'inside' },
    { name: 'text and nonsense fields take the defaults', layout: { enabled: true, posX: 'x', posY: null, dateOffset: -40 }, vars: ['30px', '1', '1'], units: [640, 400], date: [640, 200] },
    { name: 'a centre at a quarter of the width with the largest scale', layout: { enabled: true, posX: 25, scale: 150, fontSize: 150 }, vars: ['45px', '1.5', '1.5'], units: 'inside', date: 'over the row' },
  ];
  for (const c of layouts) {
    it(c.name, async () => {
      const { page, context } = await openDisplay(GAOKAO, { at: '2027-01-01T10:00:00', storage: { countdownTextPosition: 'right', countdownCustomLayout: JSON.stringify(c.layout) } });
      const got = await page.evaluate(() => {
        const centre = (id) => {
          const r = document.getElementById(id).getBoundingClientRect();
          const whole = r.left > -0.5 && r.top > -0.5 && r.right < innerWidth + 0.5 && r.bottom < innerHeight + 0.5;
          return { at: [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)], whole };
        };
        const b = document.body.style;
        return { cls: document.body.className, vars: [document.getElementById('units').style.getPropertyValue('--gap'), b.getPropertyValue('--s'), b.getPropertyValue('--f')], units: centre('units'), date: centre('dateLine') };
      });
      assert.deepEqual([got.cls, got.vars], ['pos-custom', c.vars]);
      for (const part of ['units', 'date']) {
        assert.ok(got[part].whole, part + ' seen whole: ' + JSON.stringify(got[part]));
        if (Array.isArray(c[part])) assert.deepEqual(got[part].at, c[part], part);
      }
      if (c.date === 'over the row') assert.equal(got.date.at[0], got.units.at[0], 'the date line centred with the row');
      await context.close();
    });
  }

  // The four numbers share one size; the widest stays inside its unit (clear of the
  // separators) and the row inside the window, whatever the position and the day count.
  const FITS = [
    ...['center', 'right', 'top', 'right-top', 'bottom'].map((position) => ({ name: position + ', 538 days', at: '2026-12-16T12:00:00', storage: { countdownTextPosition: position } })),
    { name: 'center, 4000 days', at: '2017-06-07T12:00:00', storage: {} },
    { name: 'custom at 130 %, 538 days', at: '2026-12-16T12:00:00', storage: { countdownCustomLayout: JSON.stringify({ enabled: true, scale: 130 }) } },
    { name: 'custom at 150 % and a font of 150 %, 4000 days', at: '2017-06-07T12:00:00', storage: { countdownCustomLayout: JSON.stringify({ enabled: true, scale: 150, fontSize: 150, posX: 25 }) } },
  ];
  for (const c of FITS) {
    it('numbers keep to their units: ' + c.name, async () => {
      const { page, context } = await openDisplay(GAOKAO, { at: c.at, storage: c.storage });
      await page.evaluate(() => document.fonts.ready);
      const got = await page.evaluate(() => {
        const numbers = [...document.querySelectorAll('.number')];
        const seps = [...document.querySelectorAll('.sep')].map((n) => n.getBoundingClientRect());
        const boxes = numbers.map((n) => n.getBoundingClientRect());
        const row = document.getElementById('units').getBoundingClientRect();
        return {
          days: numbers[0].textContent.length,
          sizes: [...new Set(numbers.map((n) => getComputedStyle(n).fontSize))].length,
          inUnits: numbers.every((n) => n.scrollWidth <= n.parentElement.clientWidth),
          clear: seps.every((s, i) => boxes[i].right <= s.left + 0.5 && s.right <= boxes[i + 1].left + 0.5),
          inWindow: row.left >= 0 && row.right <= innerWidth,
        };
      });
      assert.ok(got.days >= 3, 'three day digits or more');
      assert.deepEqual(got, { days: got.days, sizes: 1, inUnits: true, clear: true, inWindow: true });
      await context.close();
    });
  }

  it('the stored picture replaces the colour when switched on; messages apply at once', async () => {
    const first = await openAt(env, '__fixtures__/blank.html');
    await writeRecord(first.page, 'VelmoraDB', 'bgImages', { id: 'countdownBg', data: PNG_DATA, name: 'a.png', type: 'image', timestamp: 1 });
    await first.page.evaluate(() => {
      localStorage.setItem('countdownUseBgImage', 'true');
      localStorage.setItem('countdownWallpaperBg', '#083344');
    });
    await first.page.goto(env.origin + '/' + PAGE + GAOKAO);
    await until(() => first.page.evaluate(() => document.body.style.backgroundImage.startsWith('url("data:image/png')), 'the stored picture');
    // Without a record the stored colour stays.
    await first.page.evaluate(() => new Promise((r) => {
      const req = indexedDB.deleteDatabase('VelmoraDB');
      req.onsuccess = r;
    }));
    await first.page.reload();
    await until(() => first.page.evaluate(() => getComputedStyle(document.body).backgroundColor === 'rgb(8, 51, 68)'), 'the colour');
    const other = await sibling(first, env);
    await postBackground(other, 'countdown_bgmedia_channel', { type: 'bgMedia', data: VIDEO_DATA, mediaType: 'video' });
    await until(() => first.page.evaluate(() => document.querySelectorAll('video.bg-media-video').length === 1), 'the video');
    await postBackground(other, 'countdown_bgmedia_channel', { type: 'bgMedia', data: PNG_DATA });
    await until(() => first.page.evaluate(() => document.querySelectorAll('video').length === 0 && document.body.style.backgroundImage.startsWith('url("data:image')), 'the picture');
    await first.context.close();
  });
});

// The corners of every range of the custom layout (and its default centre), and the five
// positions: row, numbers, units and date line inside the window, the date line above the
// numbers and centred with the row, at three and four day digits, in both window sizes.
describe('countdown display: every layout the settings allow fits the window', () => {
  async function measureAll(width, height, days) {
    const { page, context } = await env.open(null, { desktop: false, viewport: { width, height } });
    const shown = [];
    await page.goto(env.origin + '/__fixtures__/blank.html');
    for (const c of COUNTDOWN_LAYOUTS) {
      await page.evaluate((store) => {
        localStorage.clear();
        for (const [k, v] of Object.entries(store)) localStorage.setItem(k, v);
      }, c.storage);
      await page.goto(env.origin + countdownAddress(days));
      await page.waitForFunction((d) => document.getElementById('days').textContent === String(d), days);
      await page.evaluate(() => document.fonts.ready);
      shown.push([c, await page.evaluate(countdownBoxes)]);
    }
    await context.close();
    return shown;
  }

  for (const [width, height] of WINDOWS) {
    it(`${width} x ${height}: every corner of the ranges and every position, at ${COUNTDOWN_DAYS.join(', ')} days`, async () => {
      const runs = await Promise.all(COUNTDOWN_DAYS.map((days) => measureAll(width, height, days)));
      assert.deepEqual(runs.flatMap((shown) => countdownFaults(width, shown)), []);
    });
  }
});

'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startEnv, until } = require('../support/browser');
const { PageApi } = require('../support/page-api');
const { appConfig } = require('../support/records');
const { openAt, sibling, writeRecord, deleteDatabase, databaseNames, postBackground, PNG_DATA, VIDEO_DATA } = require('../support/display-pages');
const { clockBoxes } = require('../support/layout-boxes');
const { USER_SCREENS, CLOCK_FACES } = require('../support/layout-cases');

const PAGE = 'clock/clock-display.html';
let env;
before(async () => {
  env = await startEnv();
});
after(async () => {
  await env.close();
});

// The display once its start-up has run (its last step asks for click-through).
async function openDisplay(query = '', options = {}) {
  const opened = await openAt(env, PAGE + query, options);
  if (options.desktop !== false) await until(() => opened.api.commands('set_wallpaper_click_through').length >= 1, 'the start-up');
  else await opened.page.waitForFunction(() => document.getElementById('dateLine').textContent !== '' || document.getElementById('timer'));
  return opened;
}

function view(page) {
  return page.evaluate(() => {
    const shown = (id) => !document.getElementById(id).classList.contains('hidden');
    const faces = ['simpleClock', 'flipArea', 'digitalClock', 'analogClock'].filter(shown);
    return {
      faces,
      date: shown('dateLine') ? document.getElementById('dateLine').textContent : null,
      timer: shown('timer'),
      fields: ['timerHours', 'timerMinutes', 'timerSeconds'].map((id) => document.getElementById(id).value),
      fieldsShown: shown('timerFields'),
      count: shown('timerDisplay') ? document.getElementById('timerDisplay').textContent : null,
      simple: document.getElementById('simpleClock').textContent,
    };
  });
}

describe('clock display: what the address and the stored style select', () => {
  const cases = [
    { query: '', style: null, faces: ['simpleClock'] },
    { query: '?mode=clock', style: 'flip', faces: ['flipArea'] },
    { query: '?mode=weird&style=analog', style: 'digital', faces: ['digitalClock'] },
    { query: '?mode=clock&style=flip', style: 'analog', faces: ['analogClock'] },
    { query: '?mode=clock', style: 'neon', faces: ['simpleClock'] },
  ];
  for (const c of cases) {
    it(`"${c.query}" with the stored style ${c.style} shows ${c.faces[0]}`, async () => {
      const storage = c.style ? { clockStyle: c.style } : null;
      const { page, context } = await openDisplay(c.query, { storage, at: '2026-12-14T09:05:07' });
      const v = await view(page);
      assert.deepEqual(v.faces, c.faces);
      assert.equal(v.date, '2026年12月14日星期一');
      assert.equal(v.timer, false);
      assert.equal(v.simple, '09:0507');
      await context.close();
    });
  }

  it('the flip face is the pinned library\'s, made once, showing the time', async () => {
    const { page, context, logs } = await openDisplay('?mode=clock', { storage: { clockStyle: 'flip' }, at: '2026-12-14T21:43:08' });
    const flip = await page.evaluate(() => {
      const el = document.getElementById('flipClock');
      const digits = [...el.querySelectorAll('ul')].map((ul) => ul.querySelector('li.flip-clock-active .inn').textContent);
      return { wrapper: el.classList.contains('flip-clock-wrapper'), digits: digits.join(''), labels: getComputedStyle(el.querySelector('.flip-clock-label')).display };
    });
    // The library counts its own seconds and shows the first one at once.
    assert.deepEqual(flip, { wrapper: true, digits: '214309', labels: 'none' });
    assert.ok(!logs.some((l) => l.startsWith('PAGEERROR')), logs.join('\n'));
    await context.close();
  });
});

describe('clock display: the faces follow the time', () => {
  it('the seven segments light each digit of the table', async () => {
    const { page, context } = await openDisplay('', { storage: { clockStyle: 'digital' }, at: '2026-12-14T01:23:45' });
    const lit = () => page.evaluate(() => [...document.querySelectorAll('.digit')].map((d) =>
      [...d.querySelectorAll('.seg')].filter((s) => s.classList.contains('on')).map((s) => /seg-(\w)/.exec(s.className)[1]).join('')));
    assert.deepEqual(await lit(), ['abcdef', 'bc', 'abdeg', 'abcdg', 'bcfg', 'acdfg']);
    const last = [];
    const dim = [];
    for (let i = 0; i < 4; i++) {
      await page.clock.runFor(1000);
      last.push((await lit())[5]);
      dim.push(await page.evaluate(() => getComputedStyle(document.querySelector('.digit-dots')).opacity));
    }
    assert.deepEqual(last, ['acdefg', 'abc', 'abcdefg', 'abcdfg']);
    // The dots blink with the tick: bright on even seconds, dim on odd ones.
    assert.deepEqual(dim, ['1', '0.3', '1', '0.3']);
    await page.clock.runFor(11000);
    assert.deepEqual(await lit(), ['abcdef', 'bc', 'abdeg', 'bcfg', 'abcdef', 'abcdef']);
    await context.close();
  });

  it('the analog hands all move forward through 12 at midnight and the second hand each minute', async () => {
    const { page, context } = await openDisplay('', { storage: { clockStyle: 'analog' }, at: '2026-12-14T23:59:59' });
    const angles = () => page.evaluate(() => ['hour', 'minute', 'second'].map((n) =>
      Number(/rotate\(([-\d.]+)deg\)/.exec(document.querySelector('.hand.' + n).style.transform)[1])));
    assert.deepEqual(await angles(), [359.5, 354, 354]);
    await page.clock.runFor(1000);
    assert.deepEqual(await angles(), [360, 360, 360]);
    await page.clock.runFor(59000);
    assert.deepEqual(await angles(), [360, 360, 714]);
    await page.clock.runFor(1000);
    assert.deepEqual(await angles(), [360.5, 366, 720]);
    // The numbers: 12 at the top, 3 at the right.
    const place = await page.evaluate(() => Object.fromEntries([...document.querySelectorAll('.number')].map((n) => [n.textContent, [parseFloat(n.style.left), parseFloat(n.style.top)]])));
    assert.deepEqual(place['12'].map(Math.round), [50, 15]);
    assert.deepEqual(place['3'].map(Math.round), [85, 50]);
    await context.close();
  });
});

describe('clock display: drawn in software', () => {
  it('the hands turn in steps of 100 ms and then hold, the flip cards too', async () => {
    const { page, context } = await openDisplay('', { storage: { clockStyle: 'analog' }, at: '2026-12-14T10:00:00' });
    assert.equal(await page.evaluate(() => FramePace.drawnInSoftware()), true, 'this browser draws without a GPU');
    const moving = () => page.evaluate(() => document.documentElement.getAnimations({ subtree: true })
      .map((a) => `${a.playState} ${Math.round(a.currentTime)}`));
    // The tick turns the second hand: its 0.1 s transition is held as it starts, moved on to
    // its end at the next step and gone then; between ticks nothing animates.
    await page.clock.runFor(1000);
    const turning = await moving();
    assert.equal(turning.length, 1, JSON.stringify(turning));
    assert.match(turning[0], /^paused \d+$/);
    await page.clock.runFor(100);
    assert.deepEqual(await moving(), []);
    await page.clock.runFor(800);
    assert.deepEqual(await moving(), []);
    await context.close();

    // The cards' flips are held as they start, and let finish at their end.
    const flip = await openDisplay('', { storage: { clockStyle: 'flip' } });
    await flip.page.waitForFunction(() => document.querySelector('#flipClock.flip-clock-wrapper'));
    const cards = () => flip.page.evaluate(() => document.documentElement.getAnimations({ subtree: true }).map((a) => a.playState));
    await flip.page.clock.runFor(1000);
    const flipping = await cards();
    assert.ok(flipping.includes('paused') && !flipping.includes('running'), JSON.stringify(flipping));
    await flip.page.clock.runFor(900);
    const later = await cards();
    assert.ok(later.includes('finished') && !later.includes('running'), JSON.stringify(later));
    await flip.context.close();
  });
});

describe('clock display: the timer', () => {
  it('counts a length from the address down from 500 ms after load, and stops at zero', async () => {
    const { page, context } = await openDisplay('?mode=timer&duration=3725&autostart=true&bg=%23000000');
    let v = await view(page);
    assert.deepEqual([v.faces, v.date, v.timer, v.fields, v.count], [[], null, true, ['01', '02', '05'], null]);
    await page.clock.runFor(499);
    assert.equal((await view(page)).count, null);
    await page.clock.runFor(1);
    v = await view(page);
    assert.equal(v.count, '01:02:05.00');
    assert.equal(v.fieldsShown, false);
    // Past the end at once (each frame on the way would be drawn), then a frame or two.
    await page.clock.fastForward(3725 * 1000);
    await page.clock.runFor(200);
    assert.equal((await view(page)).count, '00:00:00.00');
    await page.clock.runFor(5000);
    assert.equal((await view(page)).count, '00:00:00.00');
    assert.equal(await page.evaluate(() => document.getElementById('timerHundredths').textContent), '.00');
    await context.close();
  });

  // The count as the page shows it, `remaining` ms before the end.
  const shownAt = (remaining) => {
    const pad = (n) => String(n).padStart(2, '0');
    return `${pad(Math.floor(remaining / 3600000))}:${pad(Math.floor((remaining % 3600000) / 60000))}:` +
      `${pad(Math.floor((remaining % 60000) / 1000))}.${pad(Math.floor((remaining % 1000) / 10))}`;
  };

  it('draws the count once a frame, each time as it stands at that frame, and no more after the end', async () => {
    const { page, context } = await openDisplay('?mode=timer&duration=2&autostart=true');
    await page.clock.runFor(500);
    // Every drawing, with the page's time when it was made (the time stands still while a
    // frame's callbacks and the observer after them run).
    const started = await page.evaluate(() => {
      window.drawings = [];
      const display = document.getElementById('timerDisplay');
      new MutationObserver(() => window.drawings.push([Date.now(), display.textContent]))
        .observe(display, { subtree: true, childList: true, characterData: true });
      return Date.now();
    });
    await page.clock.runFor(1000);
    const second = await page.evaluate(() => window.drawings.splice(0));
    // This browser draws without a GPU: a few frames a second, never one per 10 ms.
    assert.ok(second.length >= 10 && second.length <= 25, `${second.length} drawings in a second`);
    for (const [at, text] of second) assert.equal(text, shownAt(2000 - (at - started)), `at ${at - started} ms`);
    await page.clock.runFor(1500);
    const rest = await page.evaluate(() => window.drawings.splice(0));
    assert.equal(rest[rest.length - 1][1], '00:00:00.00');
    await page.clock.runFor(1000);
    assert.deepEqual(await page.evaluate(() => window.drawings), []);
    await context.close();
  });

  it('a hundred hours are not wrapped', async () => {
    const { page, context } = await openDisplay('?mode=timer&duration=360000&autostart=true');
    assert.deepEqual((await view(page)).fields, ['100', '00', '00']);
    await page.clock.runFor(500);
    assert.equal((await view(page)).count, '100:00:00.00');
    await context.close();
  });

  const idle = ['?mode=timer&duration=0&autostart=true', '?mode=timer&duration=300', '?mode=timer&duration=abc&autostart=true', '?mode=timer&duration=-60&autostart=true'];
  for (const query of idle) {
    it(`"${query}" leaves the fields at 00 05 00 and counts nothing`, async () => {
      const { page, context } = await openDisplay(query);
      await page.clock.runFor(3000);
      const v = await view(page);
      assert.deepEqual([v.fields, v.fieldsShown, v.count], [['00', '05', '00'], true, null]);
      await context.close();
    });
  }

  it('"duration" takes the leading integer', async () => {
    const { page, context } = await openDisplay('?mode=timer&duration=90s&autostart=true');
    assert.deepEqual((await view(page)).fields, ['00', '01', '30']);
    await context.close();
  });
});

describe('clock display: colours, background and theme', () => {
  it('stored colours paint the page; anything but a colour falls back to the default', async () => {
    const { page, context } = await openDisplay('?bg=%23ff0000', {
      storage: { clockBgColor: '#102030', clockAccentColor: '#E94560', clockTextSecondary: 'red;background:url(https://x.invalid/a.png)' },
    });
    const look = await page.evaluate(() => {
      const s = getComputedStyle(document.documentElement);
      return ['--bg', '--accent', '--glow', '--text2'].map((v) => s.getPropertyValue(v).trim()).concat(getComputedStyle(document.body).backgroundColor);
    });
    assert.deepEqual(look, ['#102030', '#E94560', 'rgba(233, 69, 96, 0.3)', '#9CA3AF', 'rgb(16, 32, 48)']);
    await context.close();
  });

  // The ten presets of the settings page: background, accent, text, secondary text.
  const PRESETS = [
    ['#1A1A1D', '#4ECDC4', '#F5F5F5', '#9CA3AF'], ['#0D1B2A', '#00B4D8', '#E0E1DD', '#778DA9'],
    ['#1A1A2E', '#E94560', '#F5F5F5', '#A0A0A0'], ['#2D3436', '#55EFC4', '#DFE6E9', '#636E72'],
    ['#2C1A1D', '#FDCB6E', '#FFEAA7', '#DDA0A0'], ['#1A1A2E', '#A29BFE', '#F5F5F5', '#B8B8B8'],
    ['#1E272E', '#74B9FF', '#F5F5F5', '#A4B0BE'], ['#2D2420', '#E17055', '#F5F5F5', '#B2BEC3'],
    ['#2A2024', '#FD79A8', '#F5F5F5', '#C8B8C8'], ['#F5F5F7', '#2D3436', '#1A1A2E', '#636E72'],
  ];
  it('flip digits and analog hands stand out from their cards and dial in every preset', async () => {
    for (const [i, [bg, accent, text, text2]] of PRESETS.entries()) {
      const { page, context } = await openDisplay('', { storage: { clockStyle: 'flip', clockBgColor: bg, clockAccentColor: accent, clockTextColor: text, clockTextSecondary: text2 } });
      await page.waitForSelector('#flipClock ul li.flip-clock-active .inn');
      const got = await page.evaluate(() => {
        const colour = (sel, prop) => getComputedStyle(document.querySelector(sel))[prop];
        const rgb = (c) => c.match(/\d+/g).slice(0, 3).map(Number);
        const lum = (c) => {
          const [r, g, b] = rgb(c).map((v) => (v / 255 <= 0.03928 ? v / 255 / 12.92 : Math.pow((v / 255 + 0.055) / 1.055, 2.4)));
          return 0.2126 * r + 0.7152 * g + 0.0722 * b;
        };
        const contrast = (a, b) => (Math.max(lum(a), lum(b)) + 0.05) / (Math.min(lum(a), lum(b)) + 0.05);
        const card = colour('#flipClock ul', 'backgroundColor');
        const digit = colour('#flipClock ul li.flip-clock-active .inn', 'color');
        return {
          digits: contrast(digit, card),
          hands: ['.hand.hour', '.hand.minute', '.center-dot'].map((sel) => contrast(colour(sel, 'backgroundColor'), card)),
          accentKept: [colour('.flip-clock-dot', 'backgroundColor'), colour('.simple-clock', 'color'), getComputedStyle(document.documentElement).getPropertyValue('--accent').trim()],
          background: getComputedStyle(document.body).backgroundColor,
        };
      });
      const hex = (c) => 'rgb(' + [1, 3, 5].map((k) => parseInt(c.slice(k, k + 2), 16)).join(', ') + ')';
      assert.ok(got.digits >= 3 && got.hands.every((c) => c >= 3), 'preset ' + i + ': ' + JSON.stringify(got));
      assert.deepEqual([got.accentKept, got.background], [[hex(accent), hex(accent), accent], hex(bg)], 'preset ' + i + ' keeps its colours elsewhere');
      await context.close();
    }
  });

  it('the enlarged flip face leaves room below the date line', async () => {
    const { page, context } = await openDisplay('', { storage: { clockStyle: 'flip' } });
    await page.waitForSelector('#flipClock ul');
    const gap = await page.evaluate(() => document.querySelector('#flipClock ul').getBoundingClientRect().top - document.getElementById('dateLine').getBoundingClientRect().bottom);
    assert.ok(gap >= 30, 'date line to cards: ' + gap);
    await context.close();
  });

  it('the stored background applies when it is switched on; messages apply whatever the switch says', async () => {
    const on = await openAt(env, '__fixtures__/blank.html');
    await writeRecord(on.page, 'ClockMediaDB', 'media', { id: 'clockBg', data: PNG_DATA, name: 'a.png', type: 'image', timestamp: 1 });
    await on.page.evaluate(() => localStorage.setItem('clockUseBgMedia', 'true'));
    await on.page.goto(env.origin + '/' + PAGE);
    await until(() => on.page.evaluate(() => document.body.style.backgroundImage.includes('data:image/png')), 'the stored picture');
    await on.context.close();

    const { page, context } = await openDisplay('', { storage: { clockUseBgMedia: 'false' } });
    const other = await sibling({ context }, env);
    const shown = () => page.evaluate(() => ({
      image: document.body.style.backgroundImage.startsWith('url("data:image/png'),
      videos: [...document.querySelectorAll('video')].map((v) => [v.src.slice(0, 16), v.muted, v.loop, v.autoplay]),
    }));
    assert.deepEqual(await shown(), { image: false, videos: [] });
    await postBackground(other, 'clock_bgmedia_channel', { type: 'bgMedia', data: PNG_DATA, mediaType: 'image' });
    await until(async () => (await shown()).image, 'the posted picture');
    await postBackground(other, 'clock_bgmedia_channel', { type: 'bgMedia', data: VIDEO_DATA, mediaType: 'video' });
    await until(async () => (await shown()).videos.length === 1, 'the posted video');
    assert.deepEqual(await shown(), { image: false, videos: [['data:video/mp4;b', true, true, true]] });
    // Not a picture or video, an empty one, another message type: ignored.
    for (const m of [
      { type: 'bgMedia', data: 'https://x.invalid/a.png', mediaType: 'image' },
      { type: 'bgMedia', data: 'data:image/png;base64,x") ; background: red; ("', mediaType: 'image' },
      { type: 'bgMedia', data: '', mediaType: 'image' },
      { type: 'other', data: PNG_DATA, mediaType: 'image' },
    ]) await postBackground(other, 'clock_bgmedia_channel', m);
    await postBackground(other, 'clock_bgmedia_channel', { type: 'bgMedia', data: PNG_DATA, mediaType: 'anything' });
    await until(async () => (await shown()).videos.length === 0, 'the picture replacing the video');
    assert.equal((await shown()).image, true);
    assert.equal(await page.evaluate(() => document.body.style.backgroundImage.includes('x.invalid') || document.body.style.backgroundImage.includes('red')), false);
    await context.close();
  });

  it('a factory reset deletes the database while the display is open', async () => {
    const { page, context } = await openDisplay('', { storage: { clockUseBgMedia: 'true' } });
    await until(async () => (await databaseNames(page)).includes('ClockMediaDB'), 'the database');
    const other = await sibling({ context }, env);
    assert.deepEqual(await deleteDatabase(other, 'ClockMediaDB'), ['deleted']);
    assert.deepEqual(await databaseNames(other), []);
    await context.close();
  });

  it('sets the theme from the configuration; a failed read leaves it dark', async () => {
    const light = await openDisplay('', { answers: { get_config: appConfig({ theme: 'light' }) } });
    assert.equal(await light.page.evaluate(() => document.documentElement.getAttribute('data-theme')), null);
    await light.context.close();
    const failed = await openDisplay('', { answers: { get_config: PageApi.reject('poisoned lock: another task failed inside') } });
    assert.equal(await failed.page.evaluate(() => document.documentElement.getAttribute('data-theme')), 'dark');
    assert.ok(failed.logs.some((l) => l.startsWith('获取配置失败:')));
    await failed.context.close();
    const web = await openDisplay('', { desktop: false, storage: { theme: 'light' } });
    assert.equal(await web.page.evaluate(() => document.documentElement.getAttribute('data-theme')), null);
    await web.context.close();
  });
});

describe('clock display: every face on the screens users have', () => {
  // The enlarged flip face is about 855 px wide: an 800 px screen cannot hold it.
  const FLIP_CARD = 120;
  for (const [width, height] of USER_SCREENS) {
    it(`${width} x ${height}: every digit, dot and label inside the window, centred, clear of the others`, async () => {
      const faults = [];
      // One window, the display loaded again for each face as the wallpaper loads it.
      const { page, api, context } = await openAt(env, '__fixtures__/blank.html', { viewport: { width, height }, at: '2026-12-14T23:58:08' });
      for (const face of CLOCK_FACES) {
        const started = api.commands('set_wallpaper_click_through').length;
        await page.evaluate((store) => {
          localStorage.clear();
          for (const [k, v] of Object.entries(store)) localStorage.setItem(k, v);
        }, face.storage);
        await page.goto(env.origin + '/' + PAGE + face.query);
        await until(() => api.commands('set_wallpaper_click_through').length > started, 'the start-up');
        if (face.query.includes('autostart')) {
          await page.clock.runFor(500);
          assert.equal(await page.textContent('#timerMain'), '111:06:40');
        }
        const m = await page.evaluate(clockBoxes);
        faults.push(...m.faults.map((f) => `${face.name}: ${f}`));
        if (face.name === 'flip') {
          // Its own size wherever it fits; smaller, never cut, where it does not.
          if (width > 855 && m.cardWidth !== FLIP_CARD) faults.push(`flip: cards ${m.cardWidth} px wide, not ${FLIP_CARD}`);
          if (width <= 855 && !(m.cardWidth < FLIP_CARD && m.cardWidth >= 80)) faults.push(`flip: cards ${m.cardWidth} px wide`);
        }
      }
      await context.close();
      assert.deepEqual(faults, []);
    });
  }

  it('the flip face follows a window that changes its size', async () => {
    const { page, context } = await openDisplay('?mode=clock', { storage: { clockStyle: 'flip' }, viewport: { width: 1920, height: 1080 } });
    assert.equal((await page.evaluate(clockBoxes)).cardWidth, FLIP_CARD);
    // The wallpaper window is shown at one size and sized to the screen when it is attached.
    await page.setViewportSize({ width: 800, height: 600 });
    await page.waitForFunction(() => document.querySelector('#flipClock ul').getBoundingClientRect().width < 120);
    assert.deepEqual((await page.evaluate(clockBoxes)).faults, []);
    await page.setViewportSize({ width: 1366, height: 768 });
    await page.waitForFunction(() => document.querySelector('#flipClock ul').getBoundingClientRect().width === 120);
    await context.close();
  });
});

describe('clock display: mouse click-through over the timer fields', () => {
  it('clears it while the mouse is over a field and sets it again 50 ms after it left', async () => {
    const { page, api, context } = await openDisplay('?mode=timer');
    const calls = () => api.commands('set_wallpaper_click_through').map((c) => c.args.enable);
    assert.deepEqual(calls(), [true]);
    await page.hover('#timerMinutes');
    await until(() => calls().length === 2, 'the hover');
    await page.hover('#timerSeconds');
    await page.hover('#timerHours');
    await page.clock.runFor(100);
    assert.deepEqual(calls(), [true, false]);
    await page.mouse.move(5, 5);
    await page.clock.runFor(49);
    assert.deepEqual(calls(), [true, false]);
    await page.clock.runFor(1);
    await until(() => calls().length === 3, 'the leave');
    assert.deepEqual(calls(), [true, false, true]);
    await context.close();
  });

  it('a failed call is logged and nothing else happens; a browser calls nothing', async () => {
    const { logs, context } = await openDisplay('?mode=timer', { answers: { set_wallpaper_click_through: PageApi.reject('窗口不存在') } });
    await until(() => logs.some((l) => l.startsWith('设置鼠标穿透失败:')), 'the log line');
    await context.close();
  });

  it('blocks the context menu and the developer-tools keys', async () => {
    const { page, context } = await openDisplay('');
    const blocked = await page.evaluate(() => ['F12', 'I', 'J', 'A'].map((key) => {
      const e = new KeyboardEvent('keydown', { key, ctrlKey: key !== 'F12', shiftKey: key !== 'F12', cancelable: true, bubbles: true });
      document.body.dispatchEvent(e);
      return e.defaultPrevented;
    }).concat((() => {
      const e = new MouseEvent('contextmenu', { cancelable: true, bubbles: true });
      document.body.dispatchEvent(e);
      return e.defaultPrevented;
    })()));
    assert.deepEqual(blocked, [true, true, true, false, true]);
    await context.close();
  });
});

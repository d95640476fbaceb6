'use strict';
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { until } = require('../support/browser');
const { appConfig } = require('../support/records');
const { openAt } = require('../support/display-pages');
const { withWeatherEnv, nowAnswer, errorAnswer } = require('../support/weather-service');

const PAGE = 'weather/wallpaper-display.html';
const MARKUP = '<img src=x onerror="window.hacked=1">';
let env;
let weather;
withWeatherEnv((started) => ({ env, weather } = started));

async function openDisplay(query = '', options = {}) {
  const opened = await openAt(env, PAGE + query, { settings: { weather_service: weather.base, weather_key: 'TESTKEY0123456789' }, ...options });
  await opened.page.waitForFunction(() => document.getElementById('barTemp').textContent !== '');
  return opened;
}

const view = (page) => page.evaluate(() => ({
  scene: [...document.getElementById('scene').classList].filter((c) => c.startsWith('scene-')).join(' '),
  bar: ['barLocation', 'barTemp', 'barWind', 'barName'].map((id) => document.getElementById(id).textContent),
}));

const requests = () => weather.requests.filter((r) => r.path === '/v3/weather/now.json');

describe('weather display: the address and the first answer', () => {
  it('shows the weather of the address until the service answers, then the weather by IP', async () => {
    weather.respond(() => 'hold');
    const query = '?weather=snowy&temp=' + encodeURIComponent('-2') + '&location=' + encodeURIComponent('手动设置') + '&wind=12';
    const { page, context } = await openDisplay(query);
    assert.deepEqual(await view(page), { scene: 'scene-snowy', bar: ['手动设置', '-2°C', '12 km/h', '雪天'] });
    await until(() => weather.heldCount() === 1, 'the request');
    assert.deepEqual(requests()[0].query, [['key', 'TESTKEY0123456789'], ['location', 'ip'], ['language', 'zh-Hans'], ['unit', 'c']]);
    weather.release({ body: nowAnswer({ code: '4', temperature: '17', name: '杭州', wind_speed: '9' }) });
    await until(async () => (await view(page)).scene === 'scene-cloudy', 'the answer');
    assert.deepEqual((await view(page)).bar, ['杭州', '17°C', '9 km/h', '多云']);
    await context.close();
  });

  it('without a query: a sunny scene with the defaults', async () => {
    weather.respond(() => 'hold');
    const { page, context } = await openDisplay();
    assert.deepEqual(await view(page), { scene: 'scene-sunny', bar: ['本地', '25°C', '12 km/h', '晴朗'] });
    await context.close();
  });

  it('code 1 answered at 20:30 local time shows the night scene', async () => {
    weather.respond(() => ({ body: nowAnswer({ code: '1', temperature: '15', name: '上海' }) }));
    const { page, context } = await openDisplay('?weather=sunny', { at: '2026-05-04T20:30:00' });
    await until(async () => (await view(page)).scene === 'scene-night', 'the night');
    assert.deepEqual((await view(page)).bar, ['上海', '15°C', '12 km/h', '夜晚']);
    await context.close();
  });

  it('an unknown weather word gets the plain scene and the name 晴朗', async () => {
    weather.respond(() => 'hold');
    const { page, logs, context } = await openDisplay('?weather=hail&temp=3');
    assert.deepEqual(await view(page), { scene: 'scene-plain', bar: ['本地', '3°C', '12 km/h', '晴朗'] });
    const parts = await page.evaluate(() => [...document.getElementById('scene').children].map((c) => c.className.split(' ')[0]));
    assert.deepEqual(parts, ['sun-rays', 'sun', 'cloud-track', 'cloud-track', 'ground', 'tree', 'tree', 'tree', 'tree']);
    assert.ok(!logs.some((l) => l.startsWith('PAGEERROR')), logs.join('\n'));
    await context.close();
  });

  it('query values and names from the service go in as text', async () => {
    weather.respond(() => 'hold');
    const { page, context } = await openDisplay('?weather=' + encodeURIComponent(MARKUP) + '&location=' + encodeURIComponent(MARKUP) + '&temp=' + encodeURIComponent(MARKUP));
    assert.deepEqual((await view(page)).bar, [MARKUP, MARKUP + '°C', '12 km/h', '晴朗']);
    weather.release({ body: nowAnswer({ code: '0', name: MARKUP, temperature: '<b>1</b>' }) });
    await until(async () => (await view(page)).bar[1] === '<b>1</b>°C', 'the answer');
    assert.deepEqual(await page.evaluate(() => [window.hacked, document.querySelectorAll('img, .info-bar b b').length]), [undefined, 0]);
    await context.close();
  });
});

describe('weather display: the refresh', () => {
  const periods = [
    { stored: '60', minutes: 60 },
    { stored: null, minutes: 15 },
    { stored: '0', minutes: 15 },
    { stored: 'abc', minutes: 15 },
    { stored: '5', minutes: 5 },
  ];
  for (const c of periods) {
    it(`"weatherRefreshRate" ${c.stored} asks at load and then every ${c.minutes} minutes`, async () => {
      const storage = c.stored === null ? null : { weatherRefreshRate: c.stored };
      const { page, context } = await openDisplay('', { storage });
      await until(() => requests().length === 1, 'the first request');
      await page.clock.runFor(c.minutes * 60000 - 1000);
      assert.equal(requests().length, 1);
      await page.clock.runFor(1000);
      await until(() => requests().length === 2, 'the second request');
      await page.clock.runFor(c.minutes * 60000);
      await until(() => requests().length === 3, 'the third request');
      await context.close();
    });
  }

  it('the same weather keeps the running scene; another weather rebuilds it', async () => {
    weather.respond(() => ({ body: nowAnswer({ code: '13', temperature: '12' }) }));
    const { page, context } = await openDisplay('?weather=rainy', { storage: { weatherRefreshRate: '5' } });
    await until(() => requests().length === 1, 'the first request');
    await page.evaluate(() => (document.querySelector('#scene .drop').dataset.mark = 'kept'));
    await until(async () => (await view(page)).bar[1] === '12°C', 'the first answer');
    assert.equal(await page.evaluate(() => document.querySelector('#scene [data-mark="kept"]') !== null), true);
    weather.respond(() => ({ body: nowAnswer({ code: '30', temperature: '8' }) }));
    await page.clock.runFor(5 * 60000);
    await until(async () => (await view(page)).scene === 'scene-foggy', 'the new weather');
    assert.equal(await page.evaluate(() => document.querySelector('#scene [data-mark="kept"]')), null);
    await context.close();
  });

  const failures = [
    { name: 'an error status', reply: () => ({ status: 500, body: errorAnswer('Internal error', 'AP100001') }) },
    { name: 'an answer without results', reply: () => ({ body: errorAnswer() }) },
    { name: 'a body that is no JSON', reply: () => ({ body: '<html>502</html>' }) },
    { name: 'a dropped connection', reply: () => 'drop' },
  ];
  for (const c of failures) {
    it(`${c.name} changes nothing on screen`, async () => {
      weather.respond(c.reply);
      const { page, logs, context } = await openDisplay('?weather=windy&temp=5&location=%E6%9D%AD%E5%B7%9E');
      await until(() => requests().length === 1, 'the request');
      const expectLog = c.name !== 'an answer without results';
      if (expectLog) await until(() => logs.some((l) => l.startsWith('刷新天气失败:')), 'the log line');
      else await page.waitForTimeout(300);
      assert.deepEqual(await view(page), { scene: 'scene-windy', bar: ['杭州', '5°C', '12 km/h', '大风'] });
      await context.close();
    });
  }

  it('a silent service is given up after the time-out and asked again at the next refresh', async () => {
    weather.respond(() => 'silent');
    const { page, logs, context } = await openDisplay('?weather=foggy', { storage: { weatherRefreshRate: '5' } });
    await until(() => requests().length === 1, 'the request');
    await page.clock.runFor(10000);
    await until(() => logs.some((l) => l.startsWith('刷新天气失败:') && l.includes('天气服务无响应')), 'the time-out');
    assert.equal((await view(page)).scene, 'scene-foggy');
    weather.respond(() => ({ body: nowAnswer({ code: '20', temperature: '0', name: '北京' }) }));
    // To the next refresh and no further: its own time-out must not run out before the answer.
    await page.clock.runFor(5 * 60000 - 10000);
    await until(async () => (await view(page)).scene === 'scene-snowy', 'the next refresh');
    await context.close();
  });
});

describe('weather display: theme and scenes', () => {
  it('follows the configuration\'s theme for the bar', async () => {
    weather.respond(() => 'hold');
    const light = await openDisplay('', { answers: { get_config: appConfig({ theme: 'light' }) } });
    assert.equal(await light.page.evaluate(() => getComputedStyle(document.getElementById('barTemp')).color), 'rgb(45, 52, 54)');
    await light.context.close();
    const dark = await openDisplay('');
    assert.equal(await dark.page.evaluate(() => getComputedStyle(document.getElementById('barTemp')).color), 'rgb(245, 245, 245)');
    await dark.context.close();
  });

  it('drawn in software, the scene moves four steps a second and holds still between them, a rebuilt one too', async () => {
    weather.respond(() => 'hold');
    const { page, context } = await openDisplay('?weather=rainy');
    assert.equal(await page.evaluate(() => FramePace.drawnInSoftware()), true, 'this browser draws without a GPU');
    const times = () => page.evaluate(() => document.getElementById('scene').getAnimations({ subtree: true })
      .map((a) => (a.playState === 'paused' ? Math.round(a.currentTime) : a.playState)));
    // Each step lands on the page clock's 250 ms beat: start from one.
    await page.clock.runFor(250);
    const first = await times();
    assert.ok(first.length > 120, `${first.length} animations`);
    assert.ok(first.every((t) => typeof t === 'number'), 'every animation is held');
    await page.clock.runFor(249);
    assert.deepEqual(await times(), first, 'nothing moves between steps');
    await page.clock.runFor(1);
    assert.deepEqual(await times(), first.map((t) => t + 250), 'a step moves every animation on by its time');
    // Another weather from the service: the new scene is held as well.
    await until(() => weather.heldCount() === 1, 'the request');
    weather.release({ body: nowAnswer({ code: '4', temperature: '17', name: '杭州', wind_speed: '9' }) });
    await until(async () => (await view(page)).scene === 'scene-cloudy', 'the answer');
    await page.clock.runFor(250);
    const cloudy = await times();
    assert.ok(cloudy.length > 0 && cloudy.every((t) => typeof t === 'number'), JSON.stringify(cloudy));
    await context.close();
  });

  it('every scene moves only transform and opacity, with the counts of its profile', async () => {
    weather.respond(() => 'hold');
    const { page, context } = await openDisplay('');
    const scenes = await page.evaluate(() => {
      const out = {};
      for (const profile of ['wallpaper', 'preview']) {
        for (const type of ['sunny', 'cloudy', 'rainy', 'snowy', 'thunder', 'night', 'foggy', 'sandstorm', 'rainbow', 'windy', 'other']) {
          const box = document.createElement('div');
          box.style.cssText = 'position:fixed;left:0;top:0;width:400px;height:300px';
          document.body.appendChild(box);
          WeatherScenes.build(box, type, profile);
          const props = new Set();
          for (const a of box.getAnimations({ subtree: true })) {
            for (const frame of a.effect.getKeyframes()) {
              for (const key of Object.keys(frame)) if (!['offset', 'computedOffset', 'easing', 'composite'].includes(key)) props.add(key);
            }
          }
          out[profile + ' ' + type] = {
            props: [...props].sort(),
            counts: ['.drop', '.flake', '.star', '.crosser', '.tree'].map((s) => box.querySelectorAll(s).length),
          };
          box.remove();
        }
      }
      return out;
    });
    for (const [name, scene] of Object.entries(scenes)) {
      assert.ok(scene.props.every((p) => p === 'transform' || p === 'opacity'), `${name} animates ${scene.props}`);
      assert.ok(scene.props.length > 0, `${name} moves`);
      assert.equal(scene.counts[4], 4, `${name} has four trees`);
    }
    const counts = (name) => scenes[name].counts.slice(0, 4);
    assert.deepEqual(counts('wallpaper rainy'), [120, 0, 0, 0]);
    assert.deepEqual(counts('wallpaper thunder'), [150, 0, 0, 0]);
    assert.deepEqual(counts('wallpaper snowy'), [0, 60, 0, 0]);
    assert.deepEqual(counts('wallpaper night'), [0, 0, 100, 0]);
    assert.deepEqual(counts('wallpaper sandstorm'), [0, 0, 0, 60]);
    assert.deepEqual(counts('preview rainy'), [80, 0, 0, 0]);
    assert.deepEqual(counts('preview thunder'), [100, 0, 0, 0]);
    assert.deepEqual(counts('preview snowy'), [0, 40, 0, 0]);
    assert.deepEqual(counts('preview night'), [0, 0, 60, 0]);
    await context.close();
  });
});

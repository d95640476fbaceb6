'use strict';
// The weather component of custom wallpapers in the player and in the editor, against the
// stand-in weather service.
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { until } = require('../support/browser');
const { withWeatherEnv, nowAnswer, dailyAnswer, errorAnswer } = require('../support/weather-service');
const { component, wallpaperFile, cacheRecord, openCache, showPlayer, cacheQuery } = require('../support/custom-wallpapers');
const { openEditor, dragKind, setField } = require('../support/custom-editor');
const { weatherBoxes } = require('../support/layout-boxes');
const { WEATHER_SIZES, WEATHER_NOW, WEATHER_DAYS, weatherFaults } = require('../support/layout-cases');

let env;
let weather;
withWeatherEnv((started) => ({ env, weather } = started));

const NOW = new Date('2026-05-04T10:00:00Z'); // the stopped clock stands 10 s later
const DAYS = [
  { date: '2026-05-04', code_day: '0', text_day: '晴', high: '25', low: '15' },
  { date: '2026-05-05', code_day: '11', text_day: '雷阵雨', high: '22', low: '16' },
  { date: '2026-05-06', code_day: '26', text_day: '浮尘', high: '20', low: '12' },
];
const settings = () => ({ weather_service: weather.base, weather_key: 'test-key' });
const weatherComponent = (id, x, y, width, height, over = {}) => component('weather', { id, x, y, width, height, ...over });

async function playWeather(components, { metadata, ...options } = {}) {
  const key = 'wallpaper_1';
  const opened = await openCache(env, [{ key, record: cacheRecord(key, wallpaperFile({ components, ...metadata })) }], { clock: NOW, settings: settings(), ...options });
  await showPlayer(opened.page, env.origin, cacheQuery(key));
  return opened;
}

const widget = (page, id) => page.evaluate((i) => {
  const w = document.querySelector(`.component[data-id="${i}"] .weather-widget`);
  const texts = (sel) => [...w.querySelectorAll(sel)].map((n) => n.textContent);
  return {
    layout: w.className,
    temp: texts('.weather-temp'),
    desc: texts('.weather-desc'),
    location: texts('.weather-location'),
    labels: texts('.forecast-label'),
    ranges: texts('.forecast-range'),
    dayTexts: texts('.forecast-text'),
    heading: texts('.forecast-heading'),
    icons: [...w.querySelectorAll('.weather-icon')].map((n) => n.dataset.category),
    stamp: texts('.weather-stamp'),
    text: w.textContent,
  };
}, id);

describe('custom wallpaper weather: layouts and icons', () => {
  it('the layout follows the box; the location of the small layouts from 140 px', async () => {
    const { page, context } = await env.open('custom/player.html', { settings: settings() });
    const LAYOUTS = [
      [220, 140, 'medium', true, true],
      [400, 199, 'large', true, true],
      [300, 300, 'large', false, true],
      [400, 200, 'xlarge', true, true],
      [400, 400, 'xlarge', false, true],
      [199, 150, 'small', true, true],
      [150, 199, 'small', false, true],
      [139, 100, 'small', true, false],
      [140, 60, 'small', true, true],
    ];
    const got = await page.evaluate((list) => list.map(([w, h]) => CustomWeather.layoutOf(w, h)), LAYOUTS);
    assert.deepEqual(got, LAYOUTS.map(([, , size, landscape, showLocation]) => ({ size, landscape, showLocation })));
    await context.close();
  });

  it('condition codes: the editor uses the service table, the player its own', async () => {
    const { page, context } = await env.open('custom/player.html', { settings: settings() });
    const CODES = [
      ['0', 'sunny', 'sunny'], ['9', 'cloudy', 'cloudy'], ['10', 'rainy', 'rainy'], ['11', 'thunder', 'rainy'],
      ['19', 'rainy', 'rainy'], ['20', 'snowy', 'snowy'], ['26', 'sandstorm', 'snowy'], ['30', 'foggy', 'foggy'],
      ['34', 'windy', 'windy'], ['35', 'windy', 'rainy'], ['36', 'windy', 'sunny'], ['37', 'sunny', 'stormy'],
      ['99', 'sunny', 'sunny'], ['abc', 'sunny', 'sunny'],
    ];
    const got = await page.evaluate((list) => list.map(([code]) => [code, CustomWeather.categoryOf(code, 'editor'), CustomWeather.categoryOf(code, 'player')]), CODES);
    assert.deepEqual(got, CODES);
    await context.close();
  });
});

describe('custom wallpaper weather: every layout fits its box', () => {
  const answers = (req) => (req.path.endsWith('daily.json') ? { body: dailyAnswer({ days: WEATHER_DAYS }) } : { body: nowAnswer(WEATHER_NOW) });
  const components = () => WEATHER_SIZES.map(([w, h], i) => weatherComponent(String(i + 1), 0, 0, w, h));

  it('in the player, at every threshold and on both sides of it', async () => {
    weather.respond(answers);
    const { page, context } = await playWeather(components());
    await page.clock.runFor(60);
    await until(async () => (await page.locator('.weather-temp').count()) === WEATHER_SIZES.length, 'every component draws');
    const shown = await page.evaluate(weatherBoxes, '#canvas .component');
    assert.deepEqual(weatherFaults(shown), []);
    // The large portrait box of 300 x 320 shows both days and the time stamp below them.
    const portrait = shown[WEATHER_SIZES.findIndex(([w, h]) => w === 300 && h === 320)].parts.map((p) => p.part);
    assert.deepEqual([portrait.filter((p) => p === 'forecast-range').length, portrait.includes('weather-stamp')], [2, true]);
    await context.close();
  });

  it('a place name too long for a box is left out, never run past its column', async () => {
    const name = '新疆维吾尔自治区伊犁哈萨克自治州霍尔果斯市';
    weather.respond((req) => (req.path.endsWith('daily.json') ? { body: dailyAnswer({ name, days: WEATHER_DAYS }) } : { body: nowAnswer({ ...WEATHER_NOW, name }) }));
    const { page, context } = await playWeather(components());
    await page.clock.runFor(60);
    await until(async () => (await page.locator('.weather-temp').count()) === WEATHER_SIZES.length, 'every component draws');
    const shown = await page.evaluate(weatherBoxes, '#canvas .component');
    assert.deepEqual(weatherFaults(shown), []);
    const hasPlace = (w, h) => shown[WEATHER_SIZES.findIndex(([sw, sh]) => sw === w && sh === h)].parts.some((p) => p.part === 'weather-location');
    assert.deepEqual([[800, 600], [400, 200], [399, 200], [300, 150], [140, 90]].map(([w, h]) => hasPlace(w, h)), [true, true, true, false, false]);
    await context.close();
  });

  it('in the editor, at every threshold and on both sides of it', async () => {
    weather.respond(answers);
    const KEY = 'wallpaper_1';
    const records = [{ key: KEY, record: cacheRecord(KEY, wallpaperFile({ components: components() })) }];
    const { page, context } = await openEditor(env, { settings: settings(), edit: KEY, records });
    // Each component asks 100 ms after it is rebuilt, once the record has been read.
    await until(async () => {
      await page.clock.runFor(50);
      return (await page.locator('#canvas .weather-temp').count()) === WEATHER_SIZES.length;
    }, 'every component draws');
    assert.deepEqual(weatherFaults(await page.evaluate(weatherBoxes, '#canvas .component')), []);
    await context.close();
  });
});

describe('custom wallpaper weather: the player', () => {
  it('fetches both answers 50 ms after placing, draws them and refreshes every 5 minutes', async () => {
    weather.respond((req) => (req.path.endsWith('daily.json') ? { body: dailyAnswer({ days: DAYS }) } : { body: nowAnswer({ code: '4', text: '多云', temperature: '18', name: '<b>杭州</b>' }) }));
    const { page, context } = await playWeather([weatherComponent('1', 0, 0, 220, 140, { tempColor: '#FF0000' })]);
    assert.equal(await page.textContent('.weather-widget'), '加载中...');
    assert.equal(weather.requests.length, 0);
    await page.clock.runFor(60);
    await until(async () => (await widget(page, '1')).temp.length === 1, 'the weather');
    assert.deepEqual(await widget(page, '1'), {
      layout: 'weather-widget weather-medium landscape with-stamp',
      temp: ['18°'], desc: ['多云'], location: ['<b>杭州</b>'],
      labels: ['明天', '后天'], ranges: ['16°/22°', '12°/20°'], dayTexts: [], heading: [],
      icons: ['cloudy', 'rainy', 'snowy'], stamp: ['10:00'],
      text: '18°多云<b>杭州</b>明天16°/22°后天12°/20°10:00',
    });
    assert.equal(await page.evaluate(() => document.querySelector('.weather-temp').style.color), 'rgb(255, 0, 0)');
    assert.equal(await page.evaluate(() => document.querySelectorAll('.weather-widget b').length), 0);
    const queries = weather.requests.map((r) => [r.path, r.params]);
    assert.deepEqual(queries.sort(), [
      ['/v3/weather/daily.json', { key: 'test-key', location: 'ip', language: 'zh-Hans', unit: 'c', start: '0', days: '3' }],
      ['/v3/weather/now.json', { key: 'test-key', location: 'ip', language: 'zh-Hans', unit: 'c' }],
    ]);
    await page.clock.runFor(5 * 60 * 1000);
    await until(() => weather.requests.length === 4, 'the refresh');
    await context.close();
  });

  it('three tries a second apart, then the reason', async () => {
    const FAILURES = [
      { name: 'a status', respond: (req) => (req.path.endsWith('now.json') ? { status: 500, body: 'down' } : undefined), reason: 'API 请求失败: 500, 200' },
      { name: 'an error answer', respond: (req) => (req.path.endsWith('now.json') ? { body: errorAnswer() } : undefined), reason: '天气 API 错误 [AP010003]: The API key is invalid.' },
      { name: 'no results', respond: (req) => (req.path.endsWith('now.json') ? { body: { results: [] } } : undefined), reason: '天气数据格式不正确: 缺少 results' },
      // The engine's texts ("Failed to fetch", a JSON parser's) stay on the console.
      { name: 'the service out of reach', respond: () => 'drop', reason: '无法获取天气数据' },
      { name: 'an answer that is no JSON', respond: (req) => (req.path.endsWith('now.json') ? { body: '<html>维护中</html>' } : undefined), reason: '无法获取天气数据' },
    ];
    for (const c of FAILURES) {
      weather.reset();
      weather.respond(c.respond);
      const { page, context, logs } = await playWeather([weatherComponent('1', 0, 0, 220, 140)]);
      // The page logs a failed try and arms its one-second retry in the same task: the clock
      // moves on only once that line has come, or the retry would be scheduled after it.
      const failedTries = () => logs.filter((l) => l.startsWith('天气加载失败:')).length;
      await page.clock.runFor(60);
      await until(() => weather.requests.length === 2, c.name + ': first try');
      await until(() => failedTries() === 1, c.name + ': first try failed');
      await page.clock.runFor(1000);
      await until(() => weather.requests.length === 4, c.name + ': second try');
      await until(() => failedTries() === 2, c.name + ': second try failed');
      assert.equal(await page.textContent('.weather-widget'), '加载中...');
      await page.clock.runFor(1000);
      await until(() => weather.requests.length === 6, c.name + ': third try');
      await until(async () => (await page.textContent('.weather-widget')).startsWith('天气加载失败'), c.name);
      assert.equal(await page.textContent('.weather-reason'), c.reason, c.name);
      assert.equal(await page.locator('.weather-widget .weather-icon').count(), 1);
      await page.clock.runFor(10 * 60 * 1000);
      assert.equal(weather.requests.length, 6, c.name + ': no refresh without a first success');
      await context.close();
    }
  });

  it('a forecast error leaves the current weather in every layout; each component fetches for itself', async () => {
    weather.respond((req) => (req.path.endsWith('daily.json') ? { body: errorAnswer('Unknown location', 'AP010010') } : undefined));
    const SIZES = [[500, 300], [400, 450], [400, 199], [300, 300], [220, 140], [150, 80]];
    const { page, context } = await playWeather(SIZES.map(([w, h], i) => weatherComponent(String(i + 1), i * 10, i * 10, w, h)));
    await page.clock.runFor(60);
    await until(() => weather.requests.length === 12, 'every component asks');
    await until(async () => (await page.locator('.weather-temp').count()) === SIZES.length, 'every component draws');
    for (let i = 1; i <= SIZES.length; i++) {
      const w = await widget(page, String(i));
      assert.deepEqual([w.temp, w.labels, w.ranges], [['21°'], [], []], w.layout);
    }
    assert.deepEqual((await widget(page, '1')).stamp, ['更新于 10:00']);
    assert.deepEqual((await widget(page, '2')).heading, ['未来5天预报']);
    await context.close();
  });
});

describe('custom wallpaper weather: text colours', () => {
  // The format's defaults (written for colours never chosen) and absent colours follow the
  // theme; chosen colours stay.
  const THEMES = [['dark', 'rgb(245, 245, 245)', 'rgb(156, 163, 175)'], ['light', 'rgb(45, 52, 54)', 'rgb(99, 110, 114)']];
  it('colours never chosen follow the theme of the wallpaper', async () => {
    weather.respond((req) => (req.path.endsWith('daily.json') ? { body: dailyAnswer({ days: DAYS }) } : undefined));
    for (const [theme, primary, secondary] of THEMES) {
      const unset = weatherComponent('2', 0, 150, 220, 140);
      delete unset.textColor;
      delete unset.descColor;
      const { page, context } = await playWeather([
        weatherComponent('1', 0, 0, 220, 140),
        unset,
        weatherComponent('3', 0, 300, 220, 140, { textColor: '#FF8800', descColor: '#00AA00' }),
      ], { metadata: { theme } });
      await page.clock.runFor(60);
      await until(async () => (await page.locator('.weather-temp').count()) === 3, theme + ': drawn');
      const colours = await page.evaluate(() => ['1', '2', '3'].map((id) => {
        const w = document.querySelector(`.component[data-id="${id}"] .weather-widget`);
        const colour = (sel) => getComputedStyle(w.querySelector(sel)).color;
        return [colour('.weather-desc'), colour('.weather-location'), colour('.forecast-label'), colour('.weather-stamp')];
      }));
      assert.deepEqual(colours, [
        [primary, secondary, secondary, secondary],
        [primary, secondary, secondary, secondary],
        ['rgb(255, 136, 0)', 'rgb(0, 170, 0)', 'rgb(0, 170, 0)', 'rgb(0, 170, 0)'],
      ], theme);
      await context.close();
    }
  });
});

describe('custom wallpaper weather: the editor', () => {
  it('fetches once, one request after the other, and draws from its preview afterwards', async () => {
    weather.respond((req) => (req.path.endsWith('daily.json') ? { body: dailyAnswer({ days: DAYS }) } : undefined));
    const { page, context } = await openEditor(env, { settings: settings() });
    await dragKind(page, 'weather', 400, 20);
    assert.equal(await page.textContent('#component-2 .weather-widget'), '加载中...');
    await page.clock.runFor(100);
    await until(() => weather.requests.length === 2, 'both requests');
    assert.deepEqual(weather.requests.map((r) => r.path), ['/v3/weather/now.json', '/v3/weather/daily.json']);
    await until(() => page.locator('#component-2 .weather-temp').count());
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#component-2 .weather-icon')].map((n) => n.dataset.category)), ['sunny', 'thunder', 'sandstorm']);
    assert.equal(await page.locator('#component-2 .weather-stamp').count(), 0, 'no time stamp in the editor');

    // Resized to the extra-large portrait layout and recoloured: drawn again from the preview.
    await setField(page, '宽度', 400);
    await setField(page, '高度', 450);
    await page.clock.runFor(150);
    const xl = await page.evaluate(() => ({
      layout: document.querySelector('#component-2 .weather-widget').className,
      heading: document.querySelector('#component-2 .forecast-heading').textContent,
      texts: [...document.querySelectorAll('#component-2 .forecast-text')].map((n) => n.textContent),
    }));
    assert.deepEqual(xl, { layout: 'weather-widget weather-xlarge portrait', heading: '未来预报', texts: ['雷阵雨', '浮尘'] });
    await setField(page, '温度数字颜色', '#00ff00');
    assert.equal(await page.evaluate(() => document.querySelector('#component-2 .weather-temp').style.color), 'rgb(0, 255, 0)');
    await setField(page, '背景渐变起始色', '50', 1);
    assert.match(await page.evaluate(() => document.querySelector('#component-2 .weather-widget').style.background), /rgba\(78, 205, 196, 0\.5\)/);
    assert.equal(weather.requests.length, 2, 'no new request');
    const saved = await page.evaluate(async () => (await import('/custom/js/editor/wallpaper-record.js')).collectWallpaper());
    assert.deepEqual([saved.components[1].tempColor, saved.components[1].bgOpacity1, saved.components[1].textColor], ['#00ff00', '50', '#2D3436']);
    await context.close();
  });

  it('a failure says so; an answer without results keeps the loading text', async () => {
    for (const [respond, shown] of [[() => 'drop', '获取天气失败'], [() => ({ body: { results: [] } }), '加载中...']]) {
      weather.reset();
      weather.respond(respond);
      const { page, context } = await openEditor(env, { settings: settings() });
      await dragKind(page, 'weather', 400, 20);
      await page.clock.runFor(100);
      await until(() => weather.requests.length >= 1);
      await until(async () => (await page.textContent('#component-2 .weather-widget')) === shown, shown);
      await context.close();
    }
  });
});

'use strict';
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { until } = require('../support/browser');
const { PageApi } = require('../support/page-api');
const { appConfig } = require('../support/records');
const { openAt } = require('../support/display-pages');
const { withWeatherEnv, nowAnswer, errorAnswer } = require('../support/weather-service');

const PAGE = 'weather/weather.html';
let env;
let weather;
withWeatherEnv((started) => ({ env, weather } = started));

async function openSettings(options = {}) {
  const opened = await openAt(env, PAGE, {
    settings: { weather_service: weather.base, weather_key: 'TESTKEY0123456789' },
    ...options,
    answers: { save_theme: null, ...(options.answers || {}) },
  });
  await opened.page.waitForFunction(() => document.querySelectorAll('#weatherSelect .select-menu button').length === 11);
  return opened;
}

const card = (page) => page.evaluate(() => ({
  type: [...document.getElementById('previewScene').classList].filter((c) => c.startsWith('scene-')).join(' '),
  shown: ['locationText', 'tempText', 'descText', 'humidityText', 'windText', 'timeText'].map((id) => document.getElementById(id).textContent),
  feels: document.getElementById('feelsText').textContent,
}));
const located = (page) => until(async () => (await card(page)).shown[0] !== '正在获取位置...', 'a weather on the card');
const cities = () => weather.requests.map((r) => r.params.location);

describe('weather settings: the weather by IP', () => {
  const cases = [
    { code: '9', at: '2026-05-04T12:00:00', type: 'scene-cloudy', desc: '多云' },
    { code: '38', at: '2026-05-04T12:00:00', type: 'scene-sunny', desc: '晴朗' },
    { code: '38', at: '2026-05-04T19:30:00', type: 'scene-night', desc: '晴朗夜晚' },
    { code: '12', at: '2026-05-04T03:00:00', type: 'scene-thunder', desc: '雷雨' },
    { code: '45', at: '2026-05-04T05:59:00', type: 'scene-night', desc: '晴朗夜晚' },
    { code: '26', at: '2026-05-04T08:00:00', type: 'scene-sandstorm', desc: '沙尘暴' },
  ];
  for (const c of cases) {
    it(`code ${c.code} at ${c.at.slice(11, 16)} shows ${c.type}`, async () => {
      weather.respond(() => ({ body: nowAnswer({ code: c.code, temperature: '21', humidity: '40', wind_speed: '8', name: '杭州' }) }));
      const { page, context } = await openSettings({ at: c.at });
      await located(page);
      const got = await card(page);
      assert.deepEqual([got.type, got.shown], [c.type, ['杭州', '21°C', c.desc, '40%', '8 km/h', c.at.slice(11, 16)]]);
      assert.match(got.feels, /^(19|20|21|22|23)°$/);
      assert.deepEqual(cities(), ['ip']);
      await context.close();
    });
  }

  it('a missing humidity and wind show 65 and 12', async () => {
    weather.respond(() => ({ body: nowAnswer({ code: '4', temperature: '-3', name: '哈尔滨' }) }));
    const { page, context } = await openSettings();
    await located(page);
    assert.deepEqual((await card(page)).shown.slice(0, 5), ['哈尔滨', '-3°C', '多云', '65%', '12 km/h']);
    await context.close();
  });
});

describe('weather settings: when the service fails', () => {
  const failures = [
    { name: 'an error status', ip: () => ({ status: 403, body: errorAnswer() }), log: '天气API请求失败: 403' },
    { name: 'an error answer', ip: () => ({ body: errorAnswer('The location can not be found.', 'AP010010') }), log: 'API错误: AP010010' },
    { name: 'an answer without results or status', ip: () => ({ body: { results: [] } }), log: '天气数据格式错误' },
    { name: 'a body that is no JSON', ip: () => ({ body: '<html>' }), log: '获取天气失败:' },
    { name: 'a dropped connection', ip: () => 'drop', log: '获取天气失败:' },
  ];
  for (const c of failures) {
    it(`${c.name} asks for the city 萍乡 instead`, async () => {
      weather.respond((r) => (r.params.location === 'ip' ? c.ip() : { body: nowAnswer({ code: '10', temperature: '16', name: '萍乡' }) }));
      const { page, logs, context } = await openSettings();
      await located(page);
      assert.deepEqual(cities(), ['ip', '萍乡']);
      assert.match(weather.requests[1].rawQuery, /location=%E8%90%8D%E4%B9%A1&/);
      assert.deepEqual((await card(page)).shown.slice(0, 3), ['萍乡', '16°C', '下雨']);
      assert.ok(logs.some((l) => l.includes(c.log)), logs.join('\n'));
      await context.close();
    });
  }

  const standby = [
    { at: '2026-05-04T12:00:00', type: 'scene-sunny', temp: '28°C', desc: '晴朗' },
    { at: '2026-05-04T19:00:00', type: 'scene-night', temp: '18°C', desc: '晴朗夜晚' },
  ];
  for (const c of standby) {
    it(`with both requests failing at ${c.at.slice(11, 16)} shows the stand-by values`, async () => {
      weather.respond(() => ({ status: 500, body: errorAnswer('Internal', 'AP100001') }));
      const { page, context } = await openSettings({ at: c.at });
      await located(page);
      const got = await card(page);
      assert.deepEqual([got.type, got.shown.slice(0, 5)], [c.type, ['萍乡', c.temp, c.desc, '65%', '12 km/h']]);
      await context.close();
    });
  }

  it('a silent service is given up after its time-out, then the city is asked', async () => {
    weather.respond((r) => (r.params.location === 'ip' ? 'silent' : { body: nowAnswer({ code: '0', temperature: '30', name: '萍乡' }) }));
    const { page, context } = await openSettings();
    await until(() => cities().length === 1, 'the first request');
    assert.equal((await card(page)).shown[0], '正在获取位置...');
    await page.clock.runFor(10000);
    await located(page);
    assert.deepEqual([cities(), (await card(page)).shown[1]], [['ip', '萍乡'], '30°C']);
    await context.close();
  });

  it('names from the service are shown as text', async () => {
    weather.respond(() => ({ body: nowAnswer({ code: '0', name: '<img src=x onerror="window.hacked=1">', temperature: '<b>2</b>' }) }));
    const { page, context } = await openSettings();
    await located(page);
    assert.deepEqual((await card(page)).shown.slice(0, 2), ['<img src=x onerror="window.hacked=1">', '<b>2</b>°C']);
    assert.deepEqual(await page.evaluate(() => [window.hacked, document.querySelectorAll('.weather-card img, .weather-card b b').length]), [undefined, 0]);
    await context.close();
  });
});

describe('weather settings: manual weather', () => {
  async function choose(page, select, label) {
    await page.click(`#${select} .select-trigger`);
    await page.click(`#${select} .select-menu button:text-is("${label}")`);
  }

  it('a manual choice shows at once, and a late automatic answer does not cover it', async () => {
    weather.respond(() => 'hold');
    const { page, context } = await openSettings();
    await until(() => weather.heldCount() === 1, 'the held request');
    await choose(page, 'weatherSelect', '雪天');
    let got = await card(page);
    assert.deepEqual([got.type, got.shown.slice(0, 5)], ['scene-snowy', ['手动设置', '-2°C', '下雪', '65%', '12 km/h']]);
    assert.equal(await page.evaluate(() => localStorage.getItem('manualWeather')), 'snowy');
    assert.equal(await page.textContent('#weatherSelect .select-trigger'), '雪天');
    weather.release({ body: nowAnswer({ code: '0', temperature: '33', name: '广州' }) });
    await page.waitForTimeout(500);
    got = await card(page);
    assert.deepEqual([got.type, got.shown[0], got.shown[1]], ['scene-snowy', '手动设置', '-2°C']);
    // Back to automatic: the service's weather again.
    weather.respond(() => ({ body: nowAnswer({ code: '0', temperature: '33', name: '广州' }) }));
    await choose(page, 'weatherSelect', '自动检测');
    await until(async () => (await card(page)).shown[0] === '广州', 'the automatic weather');
    await context.close();
  });

  it('a stored manual weather asks nothing; an unknown stored word shows 25 and the sunny look', async () => {
    const rainbow = await openSettings({ storage: { manualWeather: 'rainbow', weatherRefreshRate: '30' } });
    assert.deepEqual((await card(rainbow.page)).shown.slice(0, 3), ['手动设置', '26°C', '彩虹']);
    assert.deepEqual(await rainbow.page.evaluate(() => [...document.querySelectorAll('.select-trigger')].map((t) => t.textContent)), ['彩虹', '30分钟']);
    await rainbow.context.close();
    const odd = await openSettings({ storage: { manualWeather: 'hail', weatherRefreshRate: '7' } });
    const got = await card(odd.page);
    assert.deepEqual([got.type, got.shown.slice(0, 3)], ['scene-plain', ['手动设置', '25°C', '晴朗']]);
    assert.deepEqual(await odd.page.evaluate(() => [...document.querySelectorAll('.select-trigger')].map((t) => t.textContent)), ['自动检测', '15分钟']);
    await odd.context.close();
    assert.deepEqual(cities(), []);
  });

  it('a refresh period is only stored', async () => {
    const { page, context } = await openSettings();
    await located(page);
    await choose(page, 'refreshSelect', '1小时');
    assert.equal(await page.evaluate(() => localStorage.getItem('weatherRefreshRate')), '60');
    await page.clock.runFor(3600000);
    assert.deepEqual(cities(), ['ip']);
    // A click elsewhere closes an open list.
    await page.click('#refreshSelect .select-trigger');
    await page.mouse.click(5, 700);
    assert.equal(await page.evaluate(() => document.querySelector('.select.open')), null);
    await context.close();
  });
});

describe('weather settings: applying', () => {
  const record = (weatherType, temperature, location, themeName) => ({
    version: '1.0.0',
    theme: themeName,
    wallpaper_type: 'weather',
    wallpaper_url: `/weather/wallpaper-display.html?weather=${weatherType}&temp=${encodeURIComponent(temperature)}&location=${encodeURIComponent(location)}&wind=12`,
    components: [{
      id: 'weather-1', type_: 'weather', x: 50, y: 50, width: 400, height: 300,
      style: { fontSize: 48, color: '#ffffff', fontFamily: 'Arial' },
      data: { weather_type: weatherType, temperature, location, wind_speed: '12' },
    }],
    background: { type_: 'weather', value: weatherType },
  });

  it('before the first answer sends sunny, 25 and the waiting text', async () => {
    weather.respond(() => 'hold');
    const { page, api, context } = await openSettings({ answers: { save_config: null } });
    await page.click('#applyBtn');
    await until(() => api.commands('save_config').length === 1, 'save_config');
    assert.deepEqual(api.commands('save_config')[0].args.newConfig, record('sunny', '25', '正在获取位置...', 'dark'));
    await until(() => page.evaluate(() => document.querySelector('.toast.show') && document.querySelector('.toast').textContent === '天气壁纸已应用到桌面'), 'the toast');
    await context.close();
  });

  it('a manual weather sends its values; the light theme is saved as shown', async () => {
    const { page, api, context } = await openSettings({ storage: { manualWeather: 'snowy' }, answers: { save_config: null, get_config: appConfig({ theme: 'light' }) } });
    await page.click('#applyBtn');
    await until(() => api.commands('save_config').length === 1, 'save_config');
    assert.deepEqual(api.commands('save_config')[0].args.newConfig, record('snowy', '-2', '手动设置', 'light'));
    await context.close();
  });

  it('the automatic weather sends what the card shows', async () => {
    weather.respond(() => ({ body: nowAnswer({ code: '1', temperature: '12', name: '乌鲁木齐 & 周边' }) }));
    const { page, api, context } = await openSettings({ at: '2026-05-04T22:00:00', answers: { save_config: null } });
    await located(page);
    await page.click('#applyBtn');
    await until(() => api.commands('save_config').length === 1, 'save_config');
    assert.deepEqual(api.commands('save_config')[0].args.newConfig, record('night', '12', '乌鲁木齐 & 周边', 'dark'));
    await context.close();
  });

  it('a refused save shows "应用失败，请重试"; in a browser the display opens with the query', async () => {
    weather.respond(() => 'hold');
    const { page, context } = await openSettings({ answers: { save_config: PageApi.reject('poisoned lock: another task failed inside') } });
    await page.click('#applyBtn');
    await until(() => page.evaluate(() => document.querySelector('.toast.show') && document.querySelector('.toast').textContent === '应用失败，请重试'), 'the toast');
    await context.close();
    const web = await openSettings({ desktop: false, storage: { manualWeather: 'foggy' } });
    await web.page.click('#applyBtn');
    await Promise.all([web.page.waitForURL((u) => u.pathname === '/weather/wallpaper-display.html'), web.page.clock.runFor(100)]);
    assert.equal(new URL(web.page.url()).search, '?weather=foggy&temp=19&location=%E6%89%8B%E5%8A%A8%E8%AE%BE%E7%BD%AE&wind=12');
    await web.context.close();
  });

  it('the theme button saves the other theme; the logo goes back', async () => {
    weather.respond(() => 'hold');
    const opened = await openAt(env, '__fixtures__/host.html?src=/' + PAGE, { settings: { weather_service: weather.base }, answers: { save_theme: null } });
    const frame = await until(() => opened.page.mainFrame().childFrames()[0], 'the frame');
    await frame.waitForFunction(() => document.querySelectorAll('#weatherSelect .select-menu button').length === 11);
    await frame.click('#themeToggle');
    assert.deepEqual(opened.api.commands('save_theme').map((c) => c.args), [{ theme: 'light' }]);
    assert.equal(await frame.evaluate(() => [document.documentElement.getAttribute('data-theme'), document.getElementById('sunIcon').classList.contains('active')].join()), ',true');
    await frame.click('#logo');
    await until(async () => (await opened.page.evaluate(() => window.received)).length === 1, 'the message');
    assert.deepEqual(await opened.page.evaluate(() => window.received), [{ action: 'goBack' }]);
    await opened.context.close();
  });
});

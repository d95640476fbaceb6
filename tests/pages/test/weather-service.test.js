'use strict';
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { withWeatherEnv, nowAnswer, errorAnswer } = require('../support/weather-service');

let env;
let weather;
withWeatherEnv((started) => ({ env, weather } = started));

// A blank page of our origin with the weather service script, aimed at the stand-in.
async function withService(options = {}) {
  const settings = { weather_service: weather.base + '/', weather_key: 'TESTKEY0123456789', ...(options.settings || {}) };
  const opened = await env.open('__fixtures__/blank.html', { timezone: 'Asia/Shanghai', ...options, settings });
  await opened.page.addScriptTag({ url: '/shared/page-settings.js' });
  await opened.page.addScriptTag({ url: '/shared/weather-service.js' });
  return opened;
}

describe('shared/weather-service.js: condition codes and the night rule', () => {
  it('maps every code of the table, numbers and numeric text alike; anything else is sunny', async () => {
    const { page, context } = await withService();
    const expected = {
      0: 'sunny', 3: 'sunny', 4: 'cloudy', 9: 'cloudy', 10: 'rainy', 11: 'thunder', 12: 'thunder', 13: 'rainy', 19: 'rainy',
      20: 'snowy', 25: 'snowy', 26: 'sandstorm', 29: 'sandstorm', 30: 'foggy', 31: 'foggy', 32: 'windy', 36: 'windy',
      37: 'sunny', 38: 'sunny', 99: 'sunny', 45: 'sunny', '-1': 'sunny', '': 'sunny', 'x': 'sunny',
    };
    const got = await page.evaluate((codes) => {
      const out = {};
      for (const c of codes) out[c] = [WeatherService.typeOfCode(c), WeatherService.typeOfCode(/^\d+$/.test(c) ? Number(c) : c)];
      out.missing = [WeatherService.typeOfCode(undefined), WeatherService.typeOfCode(null)];
      out.toString = [WeatherService.typeOfCode('toString'), WeatherService.typeOfCode('__proto__')];
      return out;
    }, Object.keys(expected));
    for (const [code, type] of Object.entries(expected)) assert.deepEqual(got[code], [type, type], 'code ' + code);
    assert.deepEqual(got.missing, ['sunny', 'sunny']);
    assert.deepEqual(got.toString, ['sunny', 'sunny']);
    await context.close();
  });

  it('turns sunny into night from 19:00 to 05:59 local time, and nothing else', async () => {
    const { page, context } = await withService();
    // Local times in Asia/Shanghai (UTC+8).
    const cases = [
      ['2026-05-04T18:59:59+08:00', 'sunny', 'sunny'],
      ['2026-05-04T19:00:00+08:00', 'sunny', 'night'],
      ['2026-05-04T23:59:59+08:00', 'sunny', 'night'],
      ['2026-05-05T00:00:00+08:00', 'sunny', 'night'],
      ['2026-05-05T05:59:59+08:00', 'sunny', 'night'],
      ['2026-05-05T06:00:00+08:00', 'sunny', 'sunny'],
      ['2026-05-04T20:30:00+08:00', 'cloudy', 'cloudy'],
      ['2026-05-04T20:30:00+08:00', 'rainbow', 'rainbow'],
    ];
    const got = await page.evaluate((list) => list.map(([at, type]) => WeatherService.nightRule(type, new Date(at))), cases);
    assert.deepEqual(got, cases.map((c) => c[2]));
    assert.equal(await page.evaluate(() => WeatherService.typeOfAnswer({ code: '38' }, new Date('2026-05-04T21:00:00+08:00'))), 'night');
    await context.close();
  });

  it('has the fixed values of a manual choice and of the stand-by picture', async () => {
    const { page, context } = await withService();
    const got = await page.evaluate(() => ({
      snowy: WeatherService.manual('snowy'),
      rainbow: WeatherService.manual('rainbow').temperature,
      unknown: WeatherService.manual('hail').temperature,
      day: WeatherService.standby('萍乡', new Date('2026-05-04T12:00:00+08:00')),
      night: WeatherService.standby('萍乡', new Date('2026-05-04T05:00:00+08:00')),
    }));
    assert.deepEqual(got.snowy, { type: 'snowy', temperature: '-2', humidity: '65', wind: '12', location: '手动设置' });
    assert.equal(got.rainbow, '26');
    assert.equal(got.unknown, '25');
    assert.deepEqual(got.day, { type: 'sunny', temperature: '28', humidity: '65', wind: '12', location: '萍乡' });
    assert.deepEqual(got.night, { type: 'night', temperature: '18', humidity: '65', wind: '12', location: '萍乡' });
    await context.close();
  });

  it('takes a stored refresh period only between 1 and 1440 minutes', async () => {
    const { page, context } = await withService();
    const cases = [['5', 5], ['60', 60], ['1', 1], ['1440', 1440], ['1441', 15], ['0', 15], ['-5', 15], ['abc', 15], ['', 15], [null, 15], ['99999999999999999999', 15], ['30min', 30]];
    const got = await page.evaluate((list) => list.map(([t]) => WeatherService.refreshMinutes(t)), cases);
    assert.deepEqual(got, cases.map((c) => c[1]));
    await context.close();
  });
});

describe('shared/weather-service.js: requests', () => {
  it('asks the configured host with the key, the location and the fixed query, in order', async () => {
    const { page, context } = await withService();
    const answer = await page.evaluate(async () => {
      const a = await WeatherService.request('now', 'ip');
      const d = await WeatherService.request('daily', '萍乡 市&x=1');
      return { ok: a.ok, status: a.status, first: WeatherService.firstResult(a.json()), dailyOk: d.ok };
    });
    assert.deepEqual(weather.requests.map((r) => r.path), ['/v3/weather/now.json', '/v3/weather/daily.json']);
    assert.deepEqual(weather.requests[0].query, [['key', 'TESTKEY0123456789'], ['location', 'ip'], ['language', 'zh-Hans'], ['unit', 'c']]);
    assert.deepEqual(weather.requests[1].query, [
      ['key', 'TESTKEY0123456789'], ['location', '萍乡 市&x=1'], ['language', 'zh-Hans'], ['unit', 'c'], ['start', '0'], ['days', '3'],
    ]);
    assert.match(weather.requests[1].rawQuery, /location=%E8%90%8D%E4%B9%A1%20%E5%B8%82%26x%3D1&/);
    assert.equal(answer.ok, true);
    assert.equal(answer.status, 200);
    assert.equal(answer.first.location.name, '杭州');
    await context.close();
  });

  it('reads a good answer into a weather record, with the stand-in values for missing fields', async () => {
    weather.respond(() => ({ body: nowAnswer({ code: '1', temperature: '-3', name: '哈尔滨' }) }));
    const { page, context } = await withService();
    const record = await page.evaluate(async () => {
      const a = await WeatherService.request('now', 'ip');
      return WeatherService.fromResult(WeatherService.firstResult(a.json()), new Date('2026-05-04T20:30:00+08:00'));
    });
    assert.deepEqual(record, { type: 'night', temperature: '-3', humidity: '65', wind: '12', location: '哈尔滨' });
    await context.close();
  });

  it('hands back an error status and an error answer for the page to judge', async () => {
    weather.respond(() => ({ status: 403, body: errorAnswer() }));
    const { page, context } = await withService();
    const refused = await page.evaluate(async () => {
      const a = await WeatherService.request('now', 'ip');
      return { ok: a.ok, status: a.status, error: WeatherService.answerError(a.json()), first: WeatherService.firstResult(a.json()) };
    });
    assert.deepEqual(refused, { ok: false, status: 403, error: 'API错误: AP010003', first: null });
    weather.respond(() => ({ body: { status: 'x' } }));
    assert.equal(await page.evaluate(async () => WeatherService.answerError((await WeatherService.request('now', 'ip')).json())), 'API错误: 未知错误');
    weather.respond(() => ({ body: '<html>gateway</html>' }));
    assert.equal(await page.evaluate(async () => {
      const a = await WeatherService.request('now', 'ip');
      try {
        a.json();
        return 'parsed';
      } catch {
        return 'not json: ' + a.text;
      }
    }), 'not json: <html>gateway</html>');
    await context.close();
  });

  it('gives up on a silent service after its time-out, and on a dropped connection at once', async () => {
    weather.respond(() => 'silent');
    const { page, context } = await withService({ clock: new Date('2026-05-04T10:00:00+08:00') });
    await page.evaluate(() => {
      window.outcome = null;
      WeatherService.request('now', 'ip').then(() => (window.outcome = 'answered'), (e) => (window.outcome = e.message));
    });
    await new Promise((r) => setTimeout(r, 200));
    assert.equal(await page.evaluate(() => window.outcome), null);
    await page.clock.runFor(await page.evaluate(() => WeatherService.TIMEOUT_MS));
    await page.waitForFunction(() => window.outcome !== null);
    assert.equal(await page.evaluate(() => window.outcome), '天气服务无响应 (10 秒)');
    weather.respond(() => 'drop');
    assert.equal(await page.evaluate(() => WeatherService.request('now', 'ip').then(() => 'answered', () => 'failed')), 'failed');
    await context.close();
  });
});

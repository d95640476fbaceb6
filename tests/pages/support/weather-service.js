'use strict';
// A stand-in for the weather service on 127.0.0.1: the two "/v3/weather/" requests answered
// in the service's own JSON shape, CORS open to any page, every request recorded with its
// query in order. The answer can be replaced (a status, an error body, a dropped connection,
// silence, or an answer held back until the test releases it).
const http = require('node:http');

// The service's answer to the current-weather request.
function nowAnswer({ code = '0', text = '晴', temperature = '21', humidity, wind_speed, name = '杭州' } = {}) {
  const now = { text, code: String(code), temperature: String(temperature) };
  if (humidity !== undefined) now.humidity = String(humidity);
  if (wind_speed !== undefined) now.wind_speed = String(wind_speed);
  return {
    results: [{
      location: { id: 'WTMKQ069CCJ7', name, country: 'CN', path: name + ',中国', timezone: 'Asia/Shanghai', timezone_offset: '+08:00' },
      now,
      last_update: '2026-05-04T18:00:00+08:00',
    }],
  };
}

function dailyAnswer({ name = '杭州', days = [] } = {}) {
  return { results: [{ location: { name }, daily: days, last_update: '2026-05-04T08:00:00+08:00' }] };
}

// The service's error shape (an unknown key, a city it does not know).
function errorAnswer(status = 'The API key is invalid.', statusCode = 'AP010003') {
  return { status, status_code: statusCode };
}

async function startWeatherService() {
  const requests = [];
  const held = [];
  let answer = null; // (request) -> { status, body } | 'drop' | 'silent' | 'hold'

  const defaultAnswer = (req) => (req.path === '/v3/weather/daily.json' ? { body: dailyAnswer() } : { body: nowAnswer() });

  const server = http.createServer((req, res) => {
    const parsed = new URL(req.url, 'http://127.0.0.1');
    const entry = {
      path: parsed.pathname,
      query: [...parsed.searchParams.entries()],
      params: Object.fromEntries(parsed.searchParams.entries()),
      rawQuery: parsed.search.slice(1),
      headers: req.headers,
    };
    requests.push(entry);
    const cors = { 'Access-Control-Allow-Origin': '*' };
    const send = (reply) => {
      if (reply === 'drop') {
        req.socket.destroy();
        return;
      }
      if (reply === 'silent') return; // the connection stays open and nothing comes
      const body = typeof reply.body === 'string' ? reply.body : JSON.stringify(reply.body);
      res.writeHead(reply.status || 200, { 'Content-Type': 'application/json; charset=utf-8', ...cors });
      res.end(body);
    };
    if (!['/v3/weather/now.json', '/v3/weather/daily.json'].includes(entry.path)) {
      send({ status: 404, body: errorAnswer('Not found', 'AP404') });
      return;
    }
    const reply = answer ? answer(entry) : defaultAnswer(entry);
    if (reply === 'hold') {
      // Answered by release(reply) later, oldest first.
      held.push(send);
      return;
    }
    send(reply || defaultAnswer(entry));
  });

  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return {
    base: `http://127.0.0.1:${server.address().port}`,
    requests,
    // Sets how requests are answered; null goes back to the default good answers.
    respond(fn) {
      answer = fn;
    },
    // Answers the oldest held request.
    release(reply) {
      const send = held.shift();
      if (!send) throw new Error('no held weather request');
      send(reply);
    },
    heldCount: () => held.length,
    reset() {
      answer = null;
      requests.length = 0;
      held.length = 0;
    },
    close: () => new Promise((r) => {
      server.closeAllConnections();
      server.close(r);
    }),
  };
}

// One browser and one stand-in weather service for a whole test file; the service goes back
// to its default answers and forgets its requests before every test.
function withWeatherEnv(use) {
  const { before, after, beforeEach } = require('node:test');
  const { startEnv } = require('./browser');
  const started = {};
  before(async () => {
    started.env = await startEnv();
    started.weather = await startWeatherService();
    use(started);
  });
  after(async () => {
    await started.weather?.close();
    await started.env?.close();
  });
  beforeEach(() => started.weather.reset());
}

module.exports = { startWeatherService, withWeatherEnv, nowAnswer, dailyAnswer, errorAnswer };

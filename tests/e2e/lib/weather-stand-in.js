'use strict';
// A stand-in weather service for the custom wallpaper's weather component, open to any page,
// and the endpoints file of a home that points the program at it.

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { WEATHER_NOW, WEATHER_DAYS } = require('../../pages/support/layout-cases');

// Answers the service's two requests with the page suite's weather; resolves with the server.
function startWeatherService({ now = WEATHER_NOW, days = WEATHER_DAYS } = {}) {
  const current = { results: [{ location: { name: now.name }, now: { code: now.code, text: now.text, temperature: now.temperature } }] };
  const daily = { results: [{ location: { name: now.name }, daily: days }] };
  const server = http.createServer((req, res) => {
    const body = req.url.startsWith('/v3/weather/now.json') ? current : req.url.startsWith('/v3/weather/daily.json') ? daily : null;
    res.writeHead(body ? 200 : 404, { 'Content-Type': 'application/json; charset=utf-8', 'Access-Control-Allow-Origin': '*' });
    res.end(JSON.stringify(body || {}));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// The program of that home asks the stand-in for the weather.
function pointAtWeather(home, service) {
  const data = path.join(home, '.config/Velmora');
  fs.mkdirSync(data, { recursive: true });
  fs.writeFileSync(path.join(data, 'endpoints.json'), JSON.stringify({ weather_service: 'http://127.0.0.1:' + service.address().port, weather_key: 'test-key' }));
}

module.exports = { startWeatherService, pointAtWeather };

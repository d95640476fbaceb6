// The weather service as every page uses it: its two requests, the table that turns an
// answer's condition code into one of our weather types (with the night rule), and the
// values the pages show when they have no answer. Needs page-settings.js (the service's
// host and key come from the program's settings).
//
//   WeatherService.TYPES                      the ten weather types
//   WeatherService.isType(word)               one of them?
//   WeatherService.typeOfCode(code)           code -> type, without the night rule
//   WeatherService.isNight(date)              19:00 to 05:59 local time
//   WeatherService.nightRule(type, date)      "sunny" at night -> "night"
//   WeatherService.typeOfAnswer(now, date)    an answer's now object -> type, night rule applied
//   WeatherService.url(kind, location)        the request address; kind "now" or "daily"
//   WeatherService.request(kind, location, { timeoutMs })
//       -> Promise of { ok, status, text, json() }; rejects on a network failure or when
//          no answer came within the time-out (default TIMEOUT_MS), never for a status
//   WeatherService.firstResult(data)          data.results[0], or null
//   WeatherService.answerError(data)          "API错误: <status_code>" for an error answer, else null
//   WeatherService.fromResult(result, date)   a first result -> a weather record, night rule applied
//   WeatherService.manual(type)               the fixed values of a weather chosen by hand
//   WeatherService.standby(city, date)        the values shown when the service is out of reach
//   WeatherService.FALLBACK_CITY              the city asked when locating by IP fails
//   WeatherService.refreshMinutes(text)       a stored refresh period -> whole minutes, 1 to 1440, else 15
//
// A weather record is { type, temperature, humidity, wind, location }, all values text.
const WeatherService = (function () {
  'use strict';

  const TYPES = Object.freeze(['sunny', 'cloudy', 'rainy', 'snowy', 'thunder', 'night', 'foggy', 'sandstorm', 'rainbow', 'windy']);

  // Condition codes of the service, looked up as decimal text.
  const CODE_TYPES = (function () {
    const table = {};
    const put = (codes, type) => codes.forEach((c) => (table[String(c)] = type));
    put([0, 1, 2, 3], 'sunny');
    put([4, 5, 6, 7, 8, 9], 'cloudy');
    put([10], 'rainy');
    put([11, 12], 'thunder');
    put([13, 14, 15, 16, 17, 18, 19], 'rainy');
    put([20, 21, 22, 23, 24, 25], 'snowy');
    put([26, 27, 28, 29], 'sandstorm');
    put([30, 31], 'foggy');
    put([32, 33, 34, 35, 36], 'windy');
    put([37, 38, 99], 'sunny');
    return Object.freeze(table);
  })();

  const PATHS = Object.freeze({ now: '/v3/weather/now.json', daily: '/v3/weather/daily.json' });
  const TIMEOUT_MS = 10000;
  const FALLBACK_CITY = '萍乡';
  const DEFAULT_REFRESH_MINUTES = 15;
  const MAX_REFRESH_MINUTES = 1440;

  const MANUAL_TEMPERATURES = Object.freeze({
    sunny: '28', cloudy: '24', rainy: '20', snowy: '-2', thunder: '22',
    night: '18', foggy: '19', sandstorm: '32', rainbow: '26', windy: '23',
  });

  function isType(word) {
    return TYPES.indexOf(word) >= 0;
  }

  function typeOfCode(code) {
    const key = String(code);
    return Object.prototype.hasOwnProperty.call(CODE_TYPES, key) ? CODE_TYPES[key] : 'sunny';
  }

  function isNight(date) {
    const hour = (date || new Date()).getHours();
    return hour >= 19 || hour < 6;
  }

  function nightRule(type, date) {
    return type === 'sunny' && isNight(date) ? 'night' : type;
  }

  function typeOfAnswer(now, date) {
    return nightRule(typeOfCode(now && now.code), date);
  }

  function url(kind, location) {
    const path = PATHS[kind];
    if (!path) throw new Error('unknown weather request: ' + kind);
    let query =
      'key=' + encodeURIComponent(PageSettings.get('weather_key')) +
      '&location=' + encodeURIComponent(String(location)) +
      '&language=zh-Hans&unit=c';
    if (kind === 'daily') query += '&start=0&days=3';
    return PageSettings.base('weather_service') + path + '?' + query;
  }

  // The time-out covers the whole answer, body included: a service that accepts the
  // connection and then stays silent must not hold a page's refresh forever.
  async function request(kind, location, options) {
    const timeoutMs = options && options.timeoutMs > 0 ? options.timeoutMs : TIMEOUT_MS;
    const address = url(kind, location);
    const controller = new AbortController();
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      controller.abort();
    }, timeoutMs);
    try {
      const response = await fetch(address, { signal: controller.signal });
      const text = await response.text();
      return Object.freeze({
        ok: response.ok,
        status: response.status,
        text,
        json: () => JSON.parse(text),
      });
    } catch (error) {
      if (timedOut) throw new Error('天气服务无响应 (' + Math.round(timeoutMs / 1000) + ' 秒)');
      throw error;
    } finally {
      clearTimeout(timer);
    }
  }

  function firstResult(data) {
    return data && Array.isArray(data.results) && data.results.length > 0 && data.results[0] ? data.results[0] : null;
  }

  function answerError(data) {
    if (!data || data.status === undefined) return null;
    return 'API错误: ' + (data.status_code || '未知错误');
  }

  function fromResult(result, date) {
    const now = result.now || {};
    const text = (value, missing) => (value === undefined || value === null || value === '' ? missing : String(value));
    return {
      type: typeOfAnswer(now, date),
      temperature: text(now.temperature, '--'),
      humidity: text(now.humidity, '65'),
      wind: text(now.wind_speed, '12'),
      location: text(result.location && result.location.name, ''),
    };
  }

  function manual(type) {
    const temperature = Object.prototype.hasOwnProperty.call(MANUAL_TEMPERATURES, type) ? MANUAL_TEMPERATURES[type] : '25';
    return { type, temperature, humidity: '65', wind: '12', location: '手动设置' };
  }

  function standby(city, date) {
    const night = isNight(date);
    return { type: night ? 'night' : 'sunny', temperature: night ? '18' : '28', humidity: '65', wind: '12', location: String(city) };
  }

  // A 0 or an overflowing period would make the refresh timer fire without pause.
  function refreshMinutes(text) {
    const minutes = parseInt(text, 10);
    return minutes >= 1 && minutes <= MAX_REFRESH_MINUTES ? minutes : DEFAULT_REFRESH_MINUTES;
  }

  return Object.freeze({
    TYPES, TIMEOUT_MS, FALLBACK_CITY,
    isType, typeOfCode, isNight, nightRule, typeOfAnswer,
    url, request, firstResult, answerError, fromResult, manual, standby, refreshMinutes,
  });
})();

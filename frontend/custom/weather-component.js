// The weather component of a custom wallpaper, as the editor previews it and the player
// shows it: the two requests of the weather service (located by the caller's address), the
// six layouts chosen by the box's size, the icons, and the condition-code tables of the two
// pages. Needs page-settings.js, weather-service.js, page-errors.js, velmora-file.js,
// custom-kinds.js and weather-fit.js.
/* global CustomKinds, VelmoraFormat, WeatherFit */
const CustomWeather = (function () {
  'use strict';
  const { el, hexToRgba, two } = CustomKinds;
  const DEFAULTS = VelmoraFormat.DEFAULTS.weather;
  const SVG = 'http://www.w3.org/2000/svg';

  // The player's own table; the editor uses the weather service's table without the night rule.
  const PLAYER_CODES = (function () {
    const table = {};
    const put = (from, to, category) => {
      for (let c = from; c <= to; c++) table[String(c)] = category;
    };
    put(0, 3, 'sunny');
    put(4, 9, 'cloudy');
    put(10, 19, 'rainy');
    put(20, 29, 'snowy');
    put(30, 31, 'foggy');
    put(32, 34, 'windy');
    put(35, 35, 'rainy');
    put(36, 36, 'sunny');
    put(37, 38, 'stormy');
    return table;
  })();

  function categoryOf(code, variant) {
    const key = String(code);
    if (variant === 'player') return Object.prototype.hasOwnProperty.call(PLAYER_CODES, key) ? PLAYER_CODES[key] : 'sunny';
    return WeatherService.typeOfCode(key);
  }

  // ---- icons, each on a 64 x 64 view box ----
  function shape(tag, attrs) {
    const node = document.createElementNS(SVG, tag);
    for (const [k, v] of Object.entries(attrs)) node.setAttribute(k, String(v));
    return node;
  }
  const CLOUD = 'M18 46h28a10 10 0 0 0 0-20 14 14 0 0 0-27-3 10 10 0 0 0-1 23z';
  const cloud = (fill) => shape('path', { d: CLOUD, fill });
  const ICONS = {
    sunny: () => [shape('circle', { cx: 32, cy: 32, r: 12, fill: '#FDCB6E' }),
      ...[0, 45, 90, 135, 180, 225, 270, 315].map((a) => shape('line', {
        x1: 32 + 18 * Math.cos((a * Math.PI) / 180), y1: 32 + 18 * Math.sin((a * Math.PI) / 180),
        x2: 32 + 25 * Math.cos((a * Math.PI) / 180), y2: 32 + 25 * Math.sin((a * Math.PI) / 180),
        stroke: '#FDCB6E', 'stroke-width': 4, 'stroke-linecap': 'round',
      }))],
    cloudy: () => [cloud('#B2BEC3')],
    rainy: () => [cloud('#A4B0BE'), ...[22, 32, 42].map((x) => shape('line', { x1: x, y1: 50, x2: x - 4, y2: 60, stroke: '#74B9FF', 'stroke-width': 3, 'stroke-linecap': 'round' }))],
    snowy: () => [cloud('#DFE6E9'), ...[22, 32, 42].map((x) => shape('circle', { cx: x, cy: 55, r: 3, fill: '#74B9FF' }))],
    stormy: () => [cloud('#636E72'), shape('polygon', { points: '34,42 26,54 32,54 28,63 40,49 34,49 38,42', fill: '#FDCB6E' })],
    foggy: () => [20, 32, 44].map((y) => shape('line', { x1: 12, y1: y, x2: 52, y2: y, stroke: '#B2BEC3', 'stroke-width': 4, 'stroke-linecap': 'round' })),
    windy: () => ['M8 24h34a6 6 0 1 0-6-6', 'M8 34h44a6 6 0 1 1-6 6', 'M8 44h24'].map((d) => shape('path', { d, fill: 'none', stroke: '#74B9FF', 'stroke-width': 4, 'stroke-linecap': 'round' })),
    sandstorm: () => [20, 30, 40, 50].map((y, i) => shape('line', { x1: 10 + i * 3, y1: y, x2: 54 - i * 2, y2: y, stroke: '#D4A373', 'stroke-width': 4, 'stroke-linecap': 'round' })),
  };
  ICONS.thunder = ICONS.stormy;

  function icon(category, size, main = false) {
    const svg = shape('svg', { width: size, height: size, viewBox: '0 0 64 64', class: main ? 'weather-icon weather-icon-main' : 'weather-icon', 'data-category': category, 'data-size': size });
    for (const part of (ICONS[category] || ICONS.sunny)()) svg.appendChild(part);
    return svg;
  }

  // ---- layouts ----
  // An unset main or description colour follows the theme. The format's defaults for them
  // are the light theme's colours, and the editor writes them for a colour never chosen, so
  // a record holding them counts as unset too.
  const THEMED = { textColor: 'var(--text-primary)', descColor: 'var(--text-secondary)' };

  function coloursOf(settings) {
    const out = {};
    for (const key of Object.keys(DEFAULTS)) {
      const v = settings && settings[key];
      const unset = v === undefined || v === null || v === '';
      if (THEMED[key] && (unset || String(v).toUpperCase() === DEFAULTS[key])) out[key] = THEMED[key];
      else out[key] = unset ? DEFAULTS[key] : v;
    }
    return out;
  }

  function applyBackground(widget, settings) {
    const c = coloursOf(settings);
    const alpha = (v) => Math.min(100, Math.max(0, Number(v) || 0)) / 100;
    widget.style.background = `linear-gradient(135deg, ${hexToRgba(c.bgColor1, alpha(c.bgOpacity1))}, ${hexToRgba(c.bgColor2, alpha(c.bgOpacity2))})`;
    widget.style.color = c.textColor;
  }

  // The layout of a box: landscape when wider than 1.3 times its height; the size class by
  // width and height; the location of the two smaller layouts only from 140 px on.
  function layoutOf(w, h) {
    const landscape = w > 1.3 * h;
    let size = 'small';
    if (w >= 400 && h >= 200) size = 'xlarge';
    else if (w >= 300 && h >= 150) size = 'large';
    else if (w >= 200 && h >= 100) size = 'medium';
    const showLocation = size === 'xlarge' || size === 'large' || w >= 140;
    return { size, landscape, showLocation };
  }

  const ROWS = {
    xlargeLandscape: [5, 5],
    xlargePortrait: [4, 5],
    largeLandscape: [4, 4],
    largePortrait: [4, 4],
    medium: [3, 3],
    small: [2, 2],
  };

  function forecastLabel(entry, i) {
    if (i === 0) return '明天';
    if (i === 1) return '后天';
    const date = new Date(String(entry.date || '') + 'T00:00:00');
    return Number.isNaN(date.getTime()) ? '' : CustomKinds.DAY_LABELS[date.getDay()];
  }

  function forecastOf(data, layout, variant, needMore) {
    const daily = data.daily;
    if (!Array.isArray(daily) || (needMore && daily.length <= 1)) return [];
    const [editorRows, playerRows] = ROWS[layout];
    return daily.slice(1, 1 + (variant === 'player' ? playerRows : editorRows)).filter((d) => d && typeof d === 'object');
  }

  const textOf = (v) => (v === undefined || v === null ? '' : String(v));

  function text(className, value, fontSize, colour) {
    const node = el('div', className, value);
    if (fontSize) node.style.fontSize = fontSize + 'px';
    if (colour) node.style.color = colour;
    return node;
  }

  function mainTexts(data, c, sizes) {
    const temp = text('weather-temp', textOf(data.current.temperature) + '°', sizes.temp, c.tempColor);
    if (sizes.bold) temp.style.fontWeight = 'bold';
    const desc = text('weather-desc', textOf(data.current.text), sizes.desc, c.textColor);
    const location = text('weather-location', textOf(data.location && data.location.name), sizes.location, c.descColor);
    return { temp, desc, location };
  }

  function forecastList(data, c, ctx, layout, { heading, iconSize, withText, columns }) {
    const list = forecastOf(data, layout, ctx.variant, columns);
    const part = el('div', columns ? 'forecast forecast-columns' : 'forecast');
    if (heading) part.appendChild(text('forecast-heading', heading, null, c.descColor));
    list.forEach((entry, i) => {
      const row = el('div', columns ? 'forecast-column' : 'forecast-row');
      row.appendChild(text('forecast-label', forecastLabel(entry, i), null, c.descColor));
      row.appendChild(icon(categoryOf(entry.code_day, ctx.variant), iconSize));
      if (withText) row.appendChild(text('forecast-text', textOf(entry.text_day), null, c.descColor));
      row.appendChild(text('forecast-range', textOf(entry.low) + '°/' + textOf(entry.high) + '°', null, c.textColor));
      part.appendChild(row);
    });
    return part;
  }

  function renderXLargeLandscape(widget, data, c, ctx) {
    const t = mainTexts(data, c, { temp: 64, desc: 22, location: 16, bold: true });
    const main = el('div', 'weather-main weather-column');
    main.append(icon(categoryOf(data.current.code, ctx.variant), 120, true), t.temp, t.desc, t.location);
    const side = forecastList(data, c, ctx, 'xlargeLandscape', { heading: '未来5天预报', iconSize: 28, withText: ctx.variant === 'editor' });
    side.classList.add('forecast-side');
    side.style.width = '220px';
    widget.append(main, side);
    widget.classList.add('weather-row');
  }

  function renderXLargePortrait(widget, data, c, ctx) {
    const t = mainTexts(data, c, { temp: 56, desc: 20, location: 16, bold: true });
    const main = el('div', 'weather-main weather-column');
    main.append(icon(categoryOf(data.current.code, ctx.variant), 100, true), t.temp, t.desc, t.location);
    const heading = ctx.variant === 'player' ? '未来5天预报' : '未来预报';
    const below = forecastList(data, c, ctx, 'xlargePortrait', { heading, iconSize: 28, withText: ctx.variant === 'editor' });
    below.classList.add('forecast-below');
    widget.append(main, below);
  }

  // The main block of the large layouts: the icon beside the temperature and description,
  // the place under them.
  function iconBesideTexts(className, data, t, ctx) {
    const main = el('div', className);
    const line = el('div', 'weather-line');
    const words = el('div', 'weather-words');
    words.append(t.temp, t.desc);
    line.append(icon(categoryOf(data.current.code, ctx.variant), 56, true), words);
    main.append(line, t.location);
    return main;
  }

  function renderLargeLandscape(widget, data, c, ctx) {
    const t = mainTexts(data, c, { temp: 42, desc: 16, location: 14 });
    const main = iconBesideTexts('weather-main', data, t, ctx);
    const side = forecastList(data, c, ctx, 'largeLandscape', { heading: '未来预报', iconSize: 24 });
    side.classList.add('forecast-side');
    side.style.width = '160px';
    widget.append(main, side);
    widget.classList.add('weather-row');
  }

  function renderLargePortrait(widget, data, c, ctx) {
    const t = mainTexts(data, c, { temp: 40, desc: 15, location: 13 });
    const main = iconBesideTexts('weather-main weather-centred', data, t, ctx);
    const below = forecastList(data, c, ctx, 'largePortrait', { iconSize: 24 });
    below.classList.add('forecast-below');
    widget.append(main, below);
  }

  function renderMedium(widget, data, c, ctx) {
    const t = mainTexts(data, c, { temp: 32, desc: 13, location: 12 });
    const line = el('div', 'weather-line');
    line.append(icon(categoryOf(data.current.code, ctx.variant), 40, true), t.temp, t.desc);
    if (ctx.layout.showLocation) {
      t.location.classList.add('weather-end');
      line.appendChild(t.location);
    }
    widget.append(line, forecastList(data, c, ctx, 'medium', { iconSize: 20, columns: true }));
  }

  function renderSmall(widget, data, c, ctx) {
    const t = mainTexts(data, c, { temp: 22, desc: 11, location: 10 });
    const line = el('div', 'weather-line');
    line.append(icon(categoryOf(data.current.code, ctx.variant), 28, true), t.temp, t.desc);
    widget.appendChild(line);
    if (ctx.layout.showLocation) widget.appendChild(t.location);
    widget.appendChild(forecastList(data, c, ctx, 'small', { iconSize: 16, columns: true }));
  }

  const RENDERERS = {
    xlarge: [renderXLargePortrait, renderXLargeLandscape],
    large: [renderLargePortrait, renderLargeLandscape],
    medium: [renderMedium, renderMedium],
    small: [renderSmall, renderSmall],
  };

  // The parts of a drawn weather that may go where the box is too small, the least
  // important first: the forecast's heading and day texts, the time stamp (and the room kept
  // for it), the forecast days from the last, the location, the description, the icon.
  function partsOf(widget) {
    const all = (selector) => [...widget.querySelectorAll(selector)];
    const days = [];
    for (const forecast of all('.forecast')) {
      const list = [...forecast.querySelectorAll('.forecast-row, .forecast-column')];
      list.forEach((day, i) => days.push({ nodes: i === 0 ? [day, forecast] : [day] }));
      if (list.length === 0) days.push({ nodes: [forecast] });
    }
    const stamp = widget.querySelector('.weather-stamp');
    return [
      { nodes: all('.forecast-heading') },
      { nodes: all('.forecast-text') },
      { nodes: stamp ? [stamp] : [], toggle: (on) => widget.classList.toggle('with-stamp', on) },
      ...days.reverse(),
      { nodes: all('.weather-location') },
      { nodes: all('.weather-desc') },
      { nodes: all('.weather-icon-main') },
    ].filter((part) => part.nodes.length > 0);
  }

  // Draws the data into the widget for a box of w x h; the player adds the time of drawing.
  function renderWeather(widget, data, settings, { variant, width, height, now }) {
    const layout = layoutOf(width, height);
    const c = coloursOf(settings);
    widget.textContent = '';
    widget.className = 'weather-widget weather-' + layout.size + (layout.landscape ? ' landscape' : ' portrait');
    applyBackground(widget, settings);
    RENDERERS[layout.size][layout.landscape ? 1 : 0](widget, data, c, { variant, layout });
    if (variant === 'player') {
      const time = two((now || new Date()).getHours()) + ':' + two((now || new Date()).getMinutes());
      const big = layout.size === 'xlarge' || layout.size === 'large';
      widget.appendChild(text('weather-stamp', big ? '更新于 ' + time : time, null, c.descColor));
      widget.classList.add('with-stamp');
    }
    WeatherFit.fit(widget, partsOf(widget), widget.querySelector('.weather-temp'));
    return layout;
  }

  function showText(widget, settings, value, className) {
    widget.textContent = '';
    widget.className = 'weather-widget weather-message';
    applyBackground(widget, settings);
    widget.appendChild(text(className, value, null, coloursOf(settings).descColor));
    WeatherFit.fit(widget, []);
  }

  // The player's sign of a weather that could not be loaded, with the reason below; in a
  // small box the reason goes first, then the sign.
  function showFailure(widget, settings, reason) {
    showText(widget, settings, '天气加载失败', 'weather-failed');
    widget.insertBefore(icon('cloudy', 40), widget.firstChild);
    widget.appendChild(text('weather-reason', reason, null, coloursOf(settings).descColor));
    WeatherFit.fit(widget, [{ nodes: [widget.querySelector('.weather-reason')] }, { nodes: [widget.querySelector('.weather-icon')] }]);
  }

  // ---- requests ----
  // An answer read through: its status, and its JSON once asked for (a body that is not
  // JSON then rejects).
  function answerOf(kind) {
    return WeatherService.request(kind, 'ip');
  }

  const dataOf = (current, daily) => ({
    current: current.now || {},
    location: current.location || {},
    daily: daily && Array.isArray(daily.daily) ? daily.daily : null,
  });

  // The editor: the current weather, then the forecast; null when either has no result.
  // A network or parse failure rejects.
  async function fetchPreview() {
    const now = (await answerOf('now')).json();
    const daily = (await answerOf('daily')).json();
    const current = WeatherService.firstResult(now);
    const forecast = WeatherService.firstResult(daily);
    if (!current || !forecast) return null;
    return dataOf(current, forecast);
  }

  // The player: both at once; the texts of a failed try, a forecast error only logged. The
  // service out of reach or an answer that is no JSON fails with the engine's own error.
  async function fetchLive() {
    const [nowAnswer, dailyAnswer] = await Promise.all([answerOf('now'), answerOf('daily')]);
    if (!nowAnswer.ok || !dailyAnswer.ok) throw PageErrors.error('API 请求失败: ' + nowAnswer.status + ', ' + dailyAnswer.status);
    const now = nowAnswer.json();
    const daily = dailyAnswer.json();
    if (now && now.status_code) throw PageErrors.error('天气 API 错误 [' + now.status_code + ']: ' + (now.status || '未知错误'));
    let forecast = null;
    if (daily && daily.status_code) console.error('天气预报错误:', daily.status_code, daily.status);
    else forecast = WeatherService.firstResult(daily);
    const current = WeatherService.firstResult(now);
    if (!current) throw PageErrors.error('天气数据格式不正确: 缺少 results');
    return dataOf(current, forecast);
  }

  return Object.freeze({ categoryOf, icon, layoutOf, renderWeather, showText, showFailure, fetchPreview, fetchLive });
})();

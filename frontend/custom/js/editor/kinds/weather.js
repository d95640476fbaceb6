/* global VelmoraFormat, CustomKinds, CustomWeather */
// Weather: a preview of the current weather in the component's colours. The last data of
// each weather component (by its element id) and when it came are kept; an entry counts for
// 30 minutes. The editor never refreshes by itself.
import { later } from '../timers.js';
import { group, input, colourGroup } from '../controls.js';

const { el } = CustomKinds;
const weatherPreviews = new Map();
const PREVIEW_MS = 30 * 60 * 1000;

function drawWeather(comp, data) {
  CustomWeather.renderWeather(comp.widget, data, comp.settings, { variant: 'editor', width: comp.box.offsetWidth, height: comp.box.offsetHeight });
}

async function initWeatherComponent(comp) {
  const cached = weatherPreviews.get(comp.box.id);
  if (cached && Date.now() - cached.at < PREVIEW_MS) {
    drawWeather(comp, cached.data);
    return;
  }
  try {
    const data = await CustomWeather.fetchPreview();
    if (!data || !comp.box.isConnected) return;
    weatherPreviews.set(comp.box.id, { data, at: Date.now() });
    drawWeather(comp, data);
  } catch (error) {
    console.error('获取天气失败:', error);
    if (comp.box.isConnected) CustomWeather.showText(comp.widget, comp.settings, '获取天气失败', 'weather-error');
  }
}

function updateWeatherComponentSize(comp) {
  const cached = weatherPreviews.get(comp.box.id);
  if (cached) drawWeather(comp, cached.data);
}

function redrawWeather(comp) {
  const cached = weatherPreviews.get(comp.box.id);
  if (cached) drawWeather(comp, cached.data);
  else initWeatherComponent(comp);
}

function updateWeatherColor(comp, key, colour) {
  comp.settings[key] = colour;
  redrawWeather(comp);
}

function updateWeatherOpacity(comp, key, value) {
  comp.settings[key] = String(Math.min(100, Math.max(0, parseInt(value, 10) || 0)));
  redrawWeather(comp);
}

export const weather = {
  defaults: () => ({}),
  fromRecord(c) {
    const s = {};
    for (const key of Object.keys(VelmoraFormat.DEFAULTS.weather)) s[key] = c[key];
    return s;
  },
  build(comp) {
    comp.widget = el('div', 'weather-widget');
    CustomWeather.showText(comp.widget, comp.settings, '加载中...', 'weather-loading');
    comp.content.appendChild(comp.widget);
    later(comp, 100, () => initWeatherComponent(comp));
  },
  resized: updateWeatherComponentSize,
  settings(comp) {
    const s = comp.settings;
    const d = VelmoraFormat.DEFAULTS.weather;
    const gradient = (label, colourKey, opacityKey) => {
      const shown = el('span', 'prop-value', (s[opacityKey] === undefined ? d[opacityKey] : s[opacityKey]) + '%');
      const slider = input('range', s[opacityKey] === undefined ? d[opacityKey] : s[opacityKey], (v) => {
        shown.textContent = v + '%';
        updateWeatherOpacity(comp, opacityKey, v);
      }, { min: 0, max: 100, step: 1 });
      return group(label, input('color', s[colourKey] || d[colourKey], (v) => updateWeatherColor(comp, colourKey, v)), slider, shown);
    };
    const colour = (label, key) => colourGroup(label, s[key] || d[key], (v) => updateWeatherColor(comp, key, v));
    return [
      gradient('背景渐变起始色', 'bgColor1', 'bgOpacity1'),
      gradient('背景渐变结束色', 'bgColor2', 'bgOpacity2'),
      colour('温度数字颜色', 'tempColor'),
      colour('主文字颜色', 'textColor'),
      colour('描述文字颜色', 'descColor'),
    ];
  },
  record(comp) {
    const d = VelmoraFormat.DEFAULTS.weather;
    const out = {};
    for (const key of Object.keys(d)) out[key] = comp.settings[key] === undefined ? d[key] : comp.settings[key];
    return out;
  },
};

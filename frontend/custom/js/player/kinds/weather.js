/* global CustomKinds, CustomWeather */
// Weather: the live weather in the component's colours. Up to three tries a second apart;
// after the first success a refresh every 5 minutes while the component is shown.
import { every, after, wait } from '../timers.js';

const { el } = CustomKinds;

async function initWeatherComponent(box, widget, c) {
  let busy = false;
  const load = async () => {
    if (busy) return false;
    busy = true;
    let failure = null;
    try {
      for (let attempt = 1; attempt <= 3; attempt++) {
        try {
          const data = await CustomWeather.fetchLive();
          if (!box.isConnected) return false;
          CustomWeather.renderWeather(widget, data, c, { variant: 'player', width: box.offsetWidth, height: box.offsetHeight });
          return true;
        } catch (error) {
          console.error('天气加载失败:', error);
          failure = error;
          if (attempt < 3) await wait(1000);
        }
      }
      if (box.isConnected) CustomWeather.showFailure(widget, c, PageErrors.shown(failure, '无法获取天气数据'));
      return false;
    } finally {
      busy = false;
    }
  };
  if (!(await load())) return;
  let stop = null;
  stop = every(5 * 60 * 1000, () => {
    if (!box.isConnected) stop();
    else load();
  });
}

export function startWeather(box, content, c) {
  const widget = el('div', 'weather-widget');
  CustomWeather.showText(widget, c, '加载中...', 'weather-loading');
  content.appendChild(widget);
  after(50, () => initWeatherComponent(box, widget, c));
}

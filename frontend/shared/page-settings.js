// Hosts and keys of the outside services the pages talk to, in one place. Inside the
// program they come from its settings (endpoints.json beside the data), handed to every
// page of our origin with the page API; in a plain browser the product's own values.
const PageSettings = (function () {
  'use strict';
  const WEB_DEFAULTS = {
    account_service: 'https://api.velmora.app',
    weather_service: 'https://api.seniverse.com',
    weather_key: 'Qm7TzR2vKp9WxL4nB',
    bili_www: 'https://www.bilibili.com',
    bili_player: 'https://player.bilibili.com',
    captcha_static: 'https://static.geetest.com',
    youtube_www: 'https://www.youtube.com',
    iqiyi_www: 'https://www.iqiyi.com',
    tencent_video: 'https://v.qq.com',
    mgtv_www: 'https://www.mgtv.com',
  };
  const given =
    typeof window.__VELMORA__ !== 'undefined' && window.__VELMORA__.settings ? window.__VELMORA__.settings : WEB_DEFAULTS;

  function get(key) {
    if (!Object.prototype.hasOwnProperty.call(WEB_DEFAULTS, key)) throw new Error('unknown page setting: ' + key);
    const value = Object.prototype.hasOwnProperty.call(given, key) ? given[key] : WEB_DEFAULTS[key];
    return String(value);
  }

  // A service's base address without a trailing "/".
  function base(key) {
    return get(key).replace(/\/+$/, '');
  }

  return Object.freeze({ get, base });
})();

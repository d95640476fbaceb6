'use strict';
// Whole configuration records as the native side sends them (get_config, config-changed), and
// the shorter record the pages fall back to where there is no native side.
function webConfigDefaults() {
  return {
    version: '1.0.0',
    theme: 'dark',
    wallpaper_type: 'clock',
    wallpaper_url: null,
    components: [],
    background: { type_: 'color', value: '#1A1A1D' },
  };
}

function appConfig(overrides = {}) {
  return {
    ...webConfigDefaults(),
    bilibili_mode: null,
    startup_behavior: 'wallpaper_only',
    particle_config: null,
    ...overrides,
  };
}

module.exports = { appConfig, webConfigDefaults };

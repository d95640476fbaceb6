'use strict';
// A temporary home whose config.json holds a given record, and reading that file back.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const CONFIG = '.config/VelmoraDesktop/config.json';

function homeWithConfig(prefix, record) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  fs.mkdirSync(path.dirname(path.join(home, CONFIG)), { recursive: true });
  fs.writeFileSync(path.join(home, CONFIG), JSON.stringify(record, null, 2));
  return home;
}

// A home as homeWithConfig makes it whose simulated Windows desktop is of that build
// (above 26099: the 24H2 scheme, with interactive mode).
function homeOnBuild(prefix, record, build) {
  const home = homeWithConfig(prefix, record);
  const velmora = path.join(home, '.config', 'Velmora');
  fs.mkdirSync(velmora, { recursive: true });
  fs.writeFileSync(path.join(velmora, 'endpoints.json'), JSON.stringify({ simulated_windows_build: String(build) }));
  return home;
}

// A record with the clock as wallpaper that shows the control window at start.
const SHOWS_CONTROL = Object.freeze({
  version: '1.0.0', theme: 'dark', wallpaper_type: 'clock', wallpaper_url: null, components: [],
  background: { type_: 'color', value: '#1A1A1D' }, bilibili_mode: null, startup_behavior: 'show_control',
  particle_config: null,
});

// A record with a particle scene as wallpaper: its display shows the stored page, when
// there is one, in its sandboxed frame.
const PARTICLE = Object.freeze({
  version: '1.0.0', theme: 'dark', wallpaper_type: 'particle', wallpaper_url: null, components: [],
  background: { type_: 'color', value: '#000000' },
});

// A record whose wallpaper is the address given (a web page, a page of ours, any text at
// all), shown at start without the control window.
function addressRecord(url) {
  return {
    version: '1.0.0', theme: 'dark', wallpaper_type: 'video', wallpaper_url: url, components: [],
    background: { type_: 'color', value: '#000000' }, startup_behavior: 'wallpaper_only',
  };
}

// Saves that record from a page of ours, as a settings page applies a wallpaper.
function storeAddress(page, url) {
  return page.evaluate((r) => window.__VELMORA__.core.invoke('save_config', { newConfig: r }), addressRecord(url));
}

// A temporary home whose program shows its control window at start.
function homeShowingControl(prefix) {
  return homeWithConfig(prefix, SHOWS_CONTROL);
}

// The stored record, or null while the file is missing or half written.
function readConfig(home) {
  try {
    return JSON.parse(fs.readFileSync(path.join(home, CONFIG), 'utf8'));
  } catch {
    return null;
  }
}

module.exports = { PARTICLE, SHOWS_CONTROL, addressRecord, homeWithConfig, homeOnBuild, homeShowingControl, readConfig, storeAddress };

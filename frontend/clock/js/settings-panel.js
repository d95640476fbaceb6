// The clock settings panel: the face on one tab, the colours and the background on the
// other; reset forgets them all.
import { byId, stored } from './page.js';
import { selectClockStyle, wireStylePanel } from './style-panel.js';
import { initColors, resetColors, storeColorForm, wireThemePanel } from './theme-panel.js';
import { initBackground, resetBackground, wireBackgroundPanel } from './background-panel.js';

const SETTING_KEYS = ['clockStyle', 'clockBgColor', 'clockAccentColor', 'clockTextColor', 'clockTextSecondary', 'clockThemePreset', 'clockUseBgMedia', 'clockBgMediaType'];

function openSettings() {
  byId('settingsPanel').classList.add('open');
}

function closeSettings() {
  byId('settingsPanel').classList.remove('open');
}

function saveSettings() {
  storeColorForm();
  closeSettings();
}

function resetSettings() {
  for (const key of SETTING_KEYS) localStorage.removeItem(key);
  selectClockStyle('simple', false);
  resetColors();
  resetBackground();
}

export function initSettings() {
  selectClockStyle(stored('clockStyle') || 'simple', false);
  initColors();
  return initBackground();
}

export function wireSettingsPanel() {
  byId('settingsBtn').addEventListener('click', openSettings);
  byId('settingsClose').addEventListener('click', closeSettings);
  document.querySelectorAll('.settings-tab').forEach((b) => b.addEventListener('click', () => SettingsPage.switchTab(b.dataset.tab)));
  wireStylePanel();
  wireThemePanel();
  wireBackgroundPanel();
  byId('resetBtn').addEventListener('click', resetSettings);
  byId('saveBtn').addEventListener('click', saveSettings);
}

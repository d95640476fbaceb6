// The appearance panel: each opening shows what is stored, on its first tab.
import { byId } from './page.js';
import { loadThemePanel, wireThemePanel } from './theme-panel.js';
import { loadBackgroundPanel, wireBackgroundPanel } from './background-panel.js';
import { updatePositionUI, loadCustomLayoutSettings, wireLayoutPanel } from './layout-panel.js';

function openSettings() {
  byId('settingsPanel').classList.add('open');
  loadThemePanel();
  updatePositionUI();
  loadBackgroundPanel();
  loadCustomLayoutSettings();
  SettingsPage.switchTab('theme');
}

function closeSettings() {
  byId('settingsPanel').classList.remove('open');
}

export function wireSettingsPanel() {
  byId('settingsBtn').addEventListener('click', openSettings);
  byId('settingsClose').addEventListener('click', closeSettings);
  document.querySelectorAll('.settings-tab').forEach((b) => b.addEventListener('click', () => SettingsPage.switchTab(b.dataset.tab)));
  wireThemePanel();
  wireBackgroundPanel();
  wireLayoutPanel();
}

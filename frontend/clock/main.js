// The clock settings page: the clock and timer cards, the panel of the clock's face,
// colours and background, and the timer dialog.
import { byId } from './js/page.js';
import { applyClock } from './js/commands.js';
import { renderStyles } from './js/style-panel.js';
import { initSettings, wireSettingsPanel } from './js/settings-panel.js';
import { openTimerSettings, wireTimerDialog } from './js/timer-dialog.js';

const { isDesktop } = VelmoraPage;
const { initTheme } = PageTheme.create();

// Replaced by the adapter's in desktop mode.
window.goBack = function goBack() {
  SettingsPage.goAfterLoading('../index.html');
};

function goToClockMode() {
  if (!isDesktop) {
    SettingsPage.goAfterLoading('clock-display.html?mode=clock');
    return;
  }
  applyClock();
}

function goToTimerMode() {
  if (isDesktop) openTimerSettings();
  else SettingsPage.goAfterLoading('clock-display.html?mode=timer');
}

byId('homeBtn').addEventListener('click', () => window.goBack());
wireSettingsPanel();
byId('clockCard').addEventListener('click', goToClockMode);
byId('timerCard').addEventListener('click', goToTimerMode);
wireTimerDialog();

renderStyles();

async function start() {
  await initTheme();
  initSettings();
  ['clockCard', 'timerCard'].forEach((id, i) => setTimeout(() => byId(id).classList.add('shown'), 200 + i * 200));
}
start();

// 桌面端适配代码
VelmoraPage.installAdapter({ goBack: true });
// 桌面端适配代码结束

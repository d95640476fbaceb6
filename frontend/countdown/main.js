// The countdown settings page: the list of events, each applied as the wallpaper with a
// click, the dialog that adds one, and the panel of the wallpaper's colours, background and
// position.
import { byId, theme } from './js/page.js';
import { renderEvents, leaveTo } from './js/event-list.js';
import { wireAddDialog } from './js/add-dialog.js';
import { wireDatePicker } from './js/date-picker.js';
import { wireSettingsPanel } from './js/settings-panel.js';

PageGuard.install({ contextMenu: false, keys: false, select: true, drag: true, silence: true });

// Replaced by the adapter's in desktop mode.
window.goBack = function goBack() {
  byId('heading').classList.add('leaving');
  leaveTo('slide-left', 150, '../index.html');
};

byId('homeBtn').addEventListener('click', () => window.goBack());
wireAddDialog();
wireDatePicker();
wireSettingsPanel();

setTimeout(() => byId('heading').classList.add('shown'), 100);

async function start() {
  await theme.initTheme();
  renderEvents();
}
start();

// 桌面端适配代码
VelmoraPage.installAdapter({ goBack: true });
// 桌面端适配代码结束

/* global CustomPages */
// The custom wallpaper library: the cards of the kept wallpapers between "创作壁纸" and
// "导入壁纸", imports from disk and from the cloud, and the way back.
import { theme } from './js/library/theme.js';
import { appear, leaveTo, loadCustomWallpapers } from './js/library/cards.js';
import { showImportOptionsDialog, closeImportOptionsDialog, chooseLocalFile, wireImport } from './js/library/import.js';
import { openCloudImportDialog, closeCloudSelector } from './js/library/cloud-selector.js';

// The library writes nothing to the console.
for (const level of ['log', 'warn', 'error', 'info', 'debug']) console[level] = () => {};
document.addEventListener('dragstart', (e) => e.preventDefault());
document.addEventListener('selectstart', (e) => e.preventDefault());

const { closeModal } = CustomPages;
const createCard = document.getElementById('createCard');
const importCard = document.getElementById('importCard');

// In the program the adapter's goBack (leaving the control page's frame) takes its place.
window.goBack = () => leaveTo('../index.html');

document.getElementById('backBtn').addEventListener('click', () => window.goBack());
createCard.addEventListener('click', () => leaveTo('editor.html'));
importCard.addEventListener('click', showImportOptionsDialog);
document.getElementById('cloudImportBtn').addEventListener('click', openCloudImportDialog);
document.getElementById('localImportBtn').addEventListener('click', chooseLocalFile);
document.getElementById('cancelImportBtn').addEventListener('click', closeImportOptionsDialog);
document.getElementById('cloudCloseBtn').addEventListener('click', closeCloudSelector);
for (const modal of [document.getElementById('importDialog'), document.getElementById('cloudSelector')]) {
  modal.addEventListener('click', (e) => {
    if (e.target === modal) closeModal(modal);
  });
}
wireImport();

async function start() {
  await theme.initTheme();
  [createCard, importCard].forEach((card, i) => appear(card, 100 + 100 * i));
  await loadCustomWallpapers();
}
start();

// 桌面端适配代码
VelmoraPage.installAdapter({ goBack: true, saveGlobal: true });
// 桌面端适配代码结束

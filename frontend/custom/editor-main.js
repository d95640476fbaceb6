/* global CustomKinds */
// The custom wallpaper editor: components placed from the library onto the canvas, edited
// in the property panel, the canvas and its background in the settings page, and the
// wallpaper kept in the cache, exported or sent to the cloud.
import { theme } from './js/editor/theme.js';
import { wireCanvasSettings } from './js/editor/canvas.js';
import { showSelectionWith } from './js/editor/selection.js';
import { updatePropertyPanel } from './js/editor/property-panel.js';
import { initCanvasInteraction } from './js/editor/moving.js';
import { createComponent } from './js/editor/placing.js';
import { initDragAndDrop } from './js/editor/library-panel.js';
import { wireIntroDialog } from './js/editor/intro-dialog.js';
import { wireCourseDialog } from './js/editor/course-dialog.js';
import { initFloatingPanels, initResizeHandles } from './js/editor/floating-panels.js';
import { initBgMediaDB } from './js/editor/handle-store.js';
import { loadBgMediaSettings, wireBackgroundMedia } from './js/editor/background-media.js';
import { setEditKey, wireNameDialog } from './js/editor/project.js';
import { saveToCache, exportWallpaper, saveToCloud, saveAndExit } from './js/editor/saving.js';
import { loadCacheForEdit } from './js/editor/edit-loading.js';

const settingsPage = document.getElementById('settingsPage');

// In the program the adapter's goBack (leaving the control page's frame) takes its place.
window.goBack = () => {
  window.location.href = 'custom.html';
};

showSelectionWith(updatePropertyPanel);
document.getElementById('backBtn').addEventListener('click', saveAndExit);
document.getElementById('saveBtn').addEventListener('click', saveToCache);
document.getElementById('exportBtn').addEventListener('click', exportWallpaper);
document.getElementById('cloudBtn').addEventListener('click', saveToCloud);
document.getElementById('themeToggle').addEventListener('click', theme.toggleTheme);
document.getElementById('settingsBtn').addEventListener('click', () => settingsPage.classList.add('open'));
document.getElementById('settingsClose').addEventListener('click', () => settingsPage.classList.remove('open'));
wireIntroDialog();
wireNameDialog();
wireCourseDialog();
wireCanvasSettings();
wireBackgroundMedia();
CustomKinds.swallowDeveloperKeys();

async function start() {
  await theme.initTheme();
  initFloatingPanels();
  initDragAndDrop();
  initCanvasInteraction();
  initResizeHandles();
  updatePropertyPanel();
  await initBgMediaDB();
  loadBgMediaSettings();
  const editKey = new URLSearchParams(location.search).get('edit');
  setEditKey(editKey);
  if (editKey) await loadCacheForEdit(editKey);
  else setTimeout(() => createComponent('clock', 100, 100), 100);
}
start();

// 桌面端适配代码
VelmoraPage.installAdapter({ goBack: true });
// 桌面端适配代码结束

// The control page: the wallpaper cards that open each page in a frame, the theme and
// account buttons, the settings panel and the factory reset.
import * as commands from './js/commands.js';
import { showToast } from './js/notices.js';
import { cards, playCardEntry, leaveByCard } from './js/cards.js';
import { createPageFrame } from './js/page-frame.js';
import { checkAuth, isSignedIn } from './js/account.js';
import { openSettings, closeSettings, loadAutostart, loadStartupBehavior, wireSettingsPanel } from './js/settings-panel.js';
import { openFactoryReset } from './js/factory-reset.js';

const { isDesktop } = VelmoraPage;

const theme = PageTheme.create({
  onApply(dark) {
    document.getElementById('sunIcon').classList.toggle('active', dark);
    document.getElementById('moonIcon').classList.toggle('active', !dark);
  },
});
const { openPage } = createPageFrame({ onOpen: closeSettings, onBack: playCardEntry });

async function resetWallpaperWindow() {
  if (!isDesktop) {
    showToast('桌面端功能');
    return;
  }
  try {
    await commands.resetWallpaperWindow();
    showToast('壁纸已复位');
  } catch (error) {
    console.error('复位壁纸失败:', error);
    showToast('复位失败，请重试');
  }
}

document.getElementById('themeToggle').addEventListener('click', theme.toggleTheme);
document.getElementById('resetWallpaperBtn').addEventListener('click', resetWallpaperWindow);
document.getElementById('settingsBtn').addEventListener('click', openSettings);
document.getElementById('accountBtn').addEventListener('click', () => {
  openPage(isSignedIn() ? 'profile/index.html' : 'auth/index.html');
});
wireSettingsPanel({
  currentTheme: () => (theme.isDark() ? 'dark' : 'light'),
  onAbout: () => openPage('about.html'),
  onReset: openFactoryReset,
});
cards.forEach((card) => {
  card.addEventListener('click', () => {
    if (card.dataset.action === 'generic-download') {
      showToast('多功能下载功能正在开发中，敬请期待！');
      return;
    }
    leaveByCard(() => openPage(card.dataset.page));
  });
});

// A module runs once the markup is parsed.
async function start() {
  await theme.initTheme();
  checkAuth();
  loadAutostart();
  loadStartupBehavior();
  playCardEntry();
}
start();

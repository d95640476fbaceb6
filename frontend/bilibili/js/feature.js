// The feature as a whole: restored from the saved wallpaper at load, switched off (browser
// window, interaction and wallpaper), and the wallpaper window reset.
import * as commands from './commands.js';
import { state } from './state.js';
import { renderMode } from './mode.js';
import { hideDetected } from './detected-video.js';
import { resetOpenButton } from './browser-window.js';
import { covered } from './loading-cover.js';

const { isDesktop } = VelmoraPage;
const { toast, theme } = BiliPage;

export function restore(config) {
  if (!config || (config.wallpaper_type !== 'bilibili' && config.wallpaper_type !== 'bilibili_video')) return;
  state.featureOn = true;
  state.mode = config.bilibili_mode === 'interactive' ? 'interactive' : 'normal';
  state.browserOpen = false;
  renderMode();
  resetOpenButton();
  toast.show('已恢复哔哩哔哩状态');
}

async function resetWallpaper() {
  if (!isDesktop) {
    toast.show('桌面端功能');
    return;
  }
  await covered('正在复位壁纸...', 800, '复位失败，请重试', async () => {
    await commands.resetWallpaperWindow();
    toast.show('壁纸已复位');
  });
}

async function switchOff() {
  if (!state.featureOn) {
    toast.show('哔哩哔哩未开启');
    return;
  }
  // Each step stands once done: a failure stops at the next.
  await covered('正在关闭...', 500, '关闭失败，请重试', async () => {
    if (!isDesktop) return;
    if (state.browserOpen) {
      await commands.closeBrowser();
      state.browserOpen = false;
    }
    if (state.mode === 'interactive') await commands.disableInteraction();
    await commands.saveBlankWallpaper(theme.isDark() ? 'dark' : 'light');
    state.featureOn = false;
    state.mode = 'none';
    hideDetected();
    resetOpenButton();
    toast.show('哔哩哔哩已关闭');
  });
}

document.getElementById('resetBtn').addEventListener('click', resetWallpaper);
document.getElementById('disableBtn').addEventListener('click', switchOff);

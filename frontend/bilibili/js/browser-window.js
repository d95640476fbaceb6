// The browser window of the chosen platform: opened and closed from here, and watched
// every 2 s for the user closing it.
import * as commands from './commands.js';
import { state } from './state.js';
import { renderMode } from './mode.js';
import { hideDetected } from './detected-video.js';
import { covered } from './loading-cover.js';

const { isDesktop } = VelmoraPage;
const { toast, DESKTOP_NOTICE } = BiliPage;
const OPEN_LABEL = '打开视频平台';
const POLL_MS = 2000;
const openBtn = document.getElementById('openBtn');

export function resetOpenButton() {
  openBtn.disabled = false;
  openBtn.textContent = OPEN_LABEL;
}

async function openPlatform() {
  if (!isDesktop) {
    toast.show(DESKTOP_NOTICE);
    return;
  }
  const platform = state.platform;
  await covered('正在打开' + platform.name + '...', 800, '打开失败，请重试', async () => {
    // The platform's address is a setting: only a web page is opened.
    const address = PageAddress.check(platform.url);
    if (!address.ok) throw new Error('拒绝打开视频平台: ' + PageAddress.refusal(address.scheme));
    await commands.openBrowser(address.href);
    state.browserOpen = true;
    state.featureOn = true;
    state.mode = 'normal';
    renderMode();
    toast.show(platform.name + '视频选择界面已打开');
    openBtn.disabled = true;
    openBtn.textContent = '视频选择界面已开启';
  });
}

async function closeBrowser() {
  if (!isDesktop) {
    toast.show('桌面端功能');
    return;
  }
  await covered('正在关闭视频选择界面...', 500, '关闭失败', async () => {
    await commands.closeBrowser();
    state.browserOpen = false;
    resetOpenButton();
    toast.show('视频选择界面已关闭');
  });
}

async function pollBrowser() {
  if (!state.browserOpen) return;
  try {
    const present = await commands.browserStatus();
    if (present === false && state.browserOpen) {
      state.browserOpen = false;
      hideDetected();
      resetOpenButton();
      toast.show('视频选择界面已关闭');
    }
  } catch (error) {
    console.error('检测窗口状态失败:', error);
  }
}

export function watchBrowser() {
  setInterval(pollBrowser, POLL_MS);
}

openBtn.addEventListener('click', openPlatform);
document.getElementById('closeBrowserBtn').addEventListener('click', closeBrowser);

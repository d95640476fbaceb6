// The settings panel: the two start-up switches, closing the wallpaper, and the entries
// that lead to the about page and the factory reset.
import * as commands from './commands.js';
import { showToast } from './notices.js';

const { isDesktop } = VelmoraPage;
const settingsPanel = document.getElementById('settingsPanel');
const autostartSwitch = document.getElementById('autostartSwitch');
const startupSwitch = document.getElementById('startupSwitch');
let autostartOn = false;
let showControlOn = false;

export function openSettings() {
  settingsPanel.classList.add('open');
  document.body.classList.add('no-scroll');
}

export function closeSettings() {
  settingsPanel.classList.remove('open');
  document.body.classList.remove('no-scroll');
}

function showAutostart(on) {
  autostartOn = on;
  autostartSwitch.setAttribute('aria-checked', String(on));
  document.getElementById('autostartDesc').textContent = on
    ? '已启用：系统启动时自动运行 Velmora'
    : '已禁用：系统启动时不会自动运行';
}

function showStartupBehavior(on) {
  showControlOn = on;
  startupSwitch.setAttribute('aria-checked', String(on));
  document.getElementById('startupDesc').textContent = on
    ? '已启用：启动时显示壁纸和设置窗口'
    : '已禁用：启动时只显示壁纸，不显示设置窗口';
}

export async function loadAutostart() {
  if (!isDesktop) return;
  try {
    showAutostart(await commands.isAutostartEnabled());
  } catch (error) {
    console.error('获取自启动状态失败:', error);
  }
}

export async function loadStartupBehavior() {
  if (!isDesktop) return;
  try {
    showStartupBehavior(await commands.showsControlAtStart());
  } catch (error) {
    console.error('获取启动行为失败:', error);
  }
}

async function toggleAutostart() {
  if (!isDesktop) {
    showToast('自启动功能仅在桌面端可用');
    return;
  }
  try {
    const on = !autostartOn;
    await commands.setAutostart(on);
    showAutostart(on);
    showToast(on ? '已启用开机自启动' : '已禁用开机自启动');
  } catch (error) {
    console.error('设置自启动失败:', error);
    showToast('操作失败，请重试');
  }
}

async function toggleStartupBehavior() {
  if (!isDesktop) {
    showToast('启动行为设置仅在桌面端可用');
    return;
  }
  try {
    const on = !showControlOn;
    await commands.saveStartupBehavior(on);
    showStartupBehavior(on);
    showToast(on ? '已设置为启动时显示设置窗口' : '已设置为启动时只显示壁纸');
  } catch (error) {
    console.error('设置启动行为失败:', error);
    showToast('操作失败，请重试');
  }
}

// In a browser the stored configuration loses its wallpaper and keeps the rest.
async function closeWallpaper(theme) {
  try {
    if (isDesktop) {
      await commands.saveBlankWallpaper(theme);
    } else {
      const stored = localStorage.getItem('velmora-config');
      if (stored) {
        const config = JSON.parse(stored);
        config.wallpaper_type = 'clock';
        config.wallpaper_url = null;
        config.components = [];
        localStorage.setItem('velmora-config', JSON.stringify(config));
      }
    }
    showToast('壁纸已关闭');
    closeSettings();
  } catch (error) {
    console.error('关闭壁纸失败:', error);
    showToast('关闭壁纸失败，请重试');
  }
}

// currentTheme(): "dark" or "light"; onAbout(), onReset(): the entries' targets.
export function wireSettingsPanel({ currentTheme, onAbout, onReset }) {
  document.getElementById('settingsClose').addEventListener('click', closeSettings);
  settingsPanel.addEventListener('click', (e) => {
    if (e.target === settingsPanel) closeSettings();
  });
  autostartSwitch.addEventListener('click', toggleAutostart);
  startupSwitch.addEventListener('click', toggleStartupBehavior);
  document.getElementById('closeWallpaperItem').addEventListener('click', () => closeWallpaper(currentTheme()));
  document.getElementById('aboutItem').addEventListener('click', () => {
    closeSettings();
    onAbout();
  });
  document.getElementById('resetClientItem').addEventListener('click', onReset);
}

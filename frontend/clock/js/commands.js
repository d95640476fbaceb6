// The program's command this page calls: the clock, or a timer of a given length, becomes
// the wallpaper, drawn in the stored colours.
import { stored } from './page.js';

// The display address and the saved record use other defaults than the form.
const ADDRESS_DEFAULTS = { bg: '#0f0f23', accent: '#4ECDC4', text: '#ffffff', text2: '#a0a0a0' };

function storedColors() {
  return {
    bg: stored('clockBgColor') || ADDRESS_DEFAULTS.bg,
    accent: stored('clockAccentColor') || ADDRESS_DEFAULTS.accent,
    text: stored('clockTextColor') || ADDRESS_DEFAULTS.text,
    text2: stored('clockTextSecondary') || ADDRESS_DEFAULTS.text2,
  };
}

function colorQuery(colors) {
  return ['bg', 'accent', 'text', 'text2'].map((k) => k + '=' + encodeURIComponent(colors[k])).join('&');
}

function wallpaperRecord(type, address, components, bg) {
  return SettingsPage.wallpaperRecord({ theme: 'dark', type, address, components, background: { type_: 'color', value: bg } });
}

export function applyClock() {
  const colors = storedColors();
  const style = stored('clockStyle') || 'simple';
  const address = '../clock/clock-display.html?mode=clock&' + colorQuery(colors) + '&style=' + encodeURIComponent(style);
  const component = {
    id: 'clock-1',
    type_: 'clock',
    x: 50,
    y: 50,
    width: 300,
    height: 100,
    style: { fontSize: 72, color: colors.text, fontFamily: 'Arial' },
    data: { format: '24h', showSeconds: true, mode: 'clock', style },
  };
  return SettingsPage.applyWallpaper(wallpaperRecord('clock', address, [component], colors.bg), {
    done: '时钟壁纸已应用到桌面',
    failed: '应用壁纸失败，请重试',
    log: '应用壁纸失败:',
  });
}

function formatDuration(s) {
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const r = s % 60;
  if (h > 0) return h + '小时' + m + '分';
  if (m > 0) return m + '分' + r + '秒';
  return r + '秒';
}

export function applyTimer(duration) {
  const colors = storedColors();
  const address = '../clock/clock-display.html?mode=timer&duration=' + duration + '&autostart=true&' + colorQuery(colors);
  return SettingsPage.applyWallpaper(wallpaperRecord('timer', address, [], colors.bg), {
    done: '计时器已应用到桌面 (' + formatDuration(duration) + ')',
    failed: '应用失败，请重试',
    log: '应用计时器壁纸失败:',
  });
}

// The program's command this page calls: the countdown to one event becomes the wallpaper.
import { stored, theme } from './page.js';

export function applyCountdown(title, target) {
  const bg = stored('countdownBgColor') || '#0f0f23';
  const accent = stored('countdownAccentColor') || '#4ECDC4';
  const text = stored('countdownTextColor') || '#ffffff';
  const layout = stored('countdownLayout') || 'center';
  const datePosition = stored('countdownDatePosition') || 'above';
  const query = new URLSearchParams([
    ['title', title], ['target', target], ['bg', bg], ['accent', accent], ['text', text], ['layout', layout], ['datePos', datePosition],
  ]).toString();
  const record = SettingsPage.wallpaperRecord({
    theme: theme.isDark() ? 'dark' : 'light',
    type: 'countdown',
    address: '/countdown/countdown-display.html?' + query,
    components: [{
      id: 'countdown-1',
      type_: 'countdown',
      x: 50,
      y: 50,
      width: 600,
      height: 400,
      style: { fontSize: 72, color: text, fontFamily: 'Arial' },
      data: { title, target, layout, date_position: datePosition },
    }],
    background: { type_: 'color', value: bg },
  });
  return SettingsPage.applyWallpaper(record, { done: '倒计时壁纸已应用到桌面', failed: '应用失败，请重试' });
}

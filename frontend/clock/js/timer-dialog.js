// The timer dialog of desktop mode: a length in hours, minutes and seconds, or a preset,
// applied as the wallpaper.
import { byId, store } from './page.js';
import { applyTimer } from './commands.js';

export function openTimerSettings() {
  byId('timerModal').classList.add('open');
}

function closeTimerSettings() {
  byId('timerModal').classList.remove('open');
}

function setTimerPreset(minutes, seconds, hours = 0) {
  byId('timerHours').value = String(hours);
  byId('timerMinutes').value = String(minutes);
  byId('timerSeconds').value = String(seconds);
}

function applyTimerToDesktop() {
  const read = (id) => parseInt(byId(id).value, 10) || 0;
  const total = read('timerHours') * 3600 + read('timerMinutes') * 60 + read('timerSeconds');
  if (total <= 0) {
    SettingsPage.showToast('请设置有效的时间');
    return;
  }
  store('timerDuration', String(total));
  store('timerAutoStart', 'true');
  closeTimerSettings();
  applyTimer(total);
}

export function wireTimerDialog() {
  byId('timerCancel').addEventListener('click', closeTimerSettings);
  byId('timerApply').addEventListener('click', applyTimerToDesktop);
  byId('timerPresets').addEventListener('click', (e) => {
    const button = e.target.closest('button');
    if (button) setTimerPreset(Number(button.dataset.minutes), 0);
  });
}

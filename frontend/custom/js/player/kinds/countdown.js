/* global CustomKinds */
// Countdown: the remaining time to its target, changed with the clocks on every second of
// the wall clock, under its event name; a target that is no time says so.
import { everySecondWhileShown } from '../timers.js';

const { el } = CustomKinds;

export function startCountdown(box, content, c) {
  const days = c.showDays === true;
  const value = CustomKinds.valueLine(days ? '00:00:00:00' : '00:00:00', c.fontSize, c.fontColor, 'countdown-value');
  content.appendChild(value);
  content.appendChild(el('div', 'countdown-label', c.eventName || '倒计时'));
  CustomKinds.keepFitted(value);
  const target = c.targetTime ? new Date(c.targetTime).getTime() : NaN;
  if (!Number.isFinite(target)) {
    value.textContent = '时间无效';
    value.classList.add('invalid-time');
    return;
  }
  everySecondWhileShown(box, () => {
    value.textContent = CustomKinds.countdownText(target - Date.now(), days);
  });
}

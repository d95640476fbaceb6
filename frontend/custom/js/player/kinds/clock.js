/* global CustomKinds */
// Clock: the local time, changed on every second of the wall clock.
import { everySecondWhileShown } from '../timers.js';

export function startClock(box, content, c) {
  const value = CustomKinds.valueLine('00:00:00', c.fontSize, c.fontColor, 'clock-value');
  content.appendChild(value);
  CustomKinds.keepFitted(value);
  everySecondWhileShown(box, () => {
    value.textContent = CustomKinds.clockText(new Date());
  });
}

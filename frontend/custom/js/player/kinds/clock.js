/* global CustomKinds */
// Clock: the local time every second.
import { tickWhileShown } from '../timers.js';

export function startClock(box, content, c) {
  const value = CustomKinds.valueLine('00:00:00', c.fontSize, c.fontColor, 'clock-value');
  content.appendChild(value);
  CustomKinds.keepFitted(value);
  tickWhileShown(box, 1000, () => {
    value.textContent = CustomKinds.clockText(new Date());
  });
}

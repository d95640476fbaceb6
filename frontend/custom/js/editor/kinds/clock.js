/* global VelmoraFormat, CustomKinds */
// Clock: the local time, redrawn every display frame.
import { addTimer } from '../timers.js';
import { fontGroups } from './font.js';

function startClock(comp) {
  const frame = () => {
    if (!comp.box.isConnected) return;
    const text = CustomKinds.clockText(new Date());
    if (comp.value.textContent !== text) comp.value.textContent = text;
    comp.frame = requestAnimationFrame(frame);
  };
  addTimer(comp, () => cancelAnimationFrame(comp.frame));
  frame();
}

export const clock = {
  defaults: () => ({ fontSize: VelmoraFormat.DEFAULTS.clock.fontSize, fontColor: VelmoraFormat.DEFAULTS.clock.fontColor }),
  fromRecord: (c) => ({ fontSize: c.fontSize, fontColor: c.fontColor }),
  build(comp) {
    comp.value = CustomKinds.valueLine('00:00:00', comp.settings.fontSize, comp.settings.fontColor, 'clock-value');
    comp.content.appendChild(comp.value);
    CustomKinds.keepFitted(comp.value);
    startClock(comp);
  },
  settings: (comp) => fontGroups(comp),
  record: (comp) => ({ fontSize: comp.settings.fontSize, fontColor: comp.settings.fontColor }),
};

/* global VelmoraFormat, CustomKinds */
// Audio bars: a generated motion, ten times a second.
import { every, later } from '../timers.js';
import { group, input, colourGroup } from '../controls.js';

const { el } = CustomKinds;

function buildAudioBars(comp) {
  comp.bars = CustomKinds.audioBars(comp.content, comp.settings.barCount, comp.settings.fontColor, () => 20);
}

function startAudioVisualizer(comp) {
  const tick = () => {
    const t = Date.now() / 1000;
    comp.bars.forEach((bar, i) => {
      const h = 100 * (0.3 + 0.4 * Math.sin(2 * t + 0.5 * i) + 0.2 * Math.random());
      bar.style.height = Math.min(100, Math.max(10, h)) + '%';
    });
  };
  tick();
  every(comp, 100, tick);
}

function updateAudioBarCount(comp, count) {
  comp.settings.barCount = Math.min(16, Math.max(4, parseInt(count, 10) || 8));
  buildAudioBars(comp);
}

function updateAudioColor(comp, colour) {
  comp.settings.fontColor = colour;
  comp.bars.forEach((bar) => (bar.style.background = colour));
}

export const audio = {
  defaults: () => ({ barCount: VelmoraFormat.DEFAULTS.audio.barCount, fontColor: VelmoraFormat.DEFAULTS.audio.fontColor }),
  fromRecord: (c) => ({ barCount: c.barCount, fontColor: c.fontColor }),
  build(comp, restored) {
    comp.content.classList.add('audio');
    buildAudioBars(comp);
    if (restored) later(comp, 100, () => startAudioVisualizer(comp));
    else startAudioVisualizer(comp);
  },
  settings(comp) {
    const count = el('span', 'prop-value', comp.settings.barCount + ' 条');
    const slider = input('range', comp.settings.barCount, (v) => {
      updateAudioBarCount(comp, v);
      count.textContent = comp.settings.barCount + ' 条';
    }, { min: 4, max: 16, step: 1 });
    return [group('频谱条数量', slider, count), colourGroup('颜色', comp.settings.fontColor, (v) => updateAudioColor(comp, v))];
  },
  record: (comp) => ({ barCount: comp.settings.barCount, fontColor: comp.settings.fontColor }),
};

/* global CustomKinds */
// Drawing a wallpaper record: its theme, its background and every component in its box;
// drawing anew first clears the canvas and stops what the last drawing started.
import { stopTimers } from './timers.js';
import { setTheme } from './states.js';
import { loadBackgroundMediaV2, loadEmbeddedBackground, releaseBackgroundMedia } from './background.js';
import { startClock } from './kinds/clock.js';
import { startCountdown } from './kinds/countdown.js';
import { startWeather } from './kinds/weather.js';
import { startScheduleUpdate } from './kinds/schedule.js';
import { startAudioVisualizer } from './kinds/audio.js';
import { showMedia } from './kinds/media.js';

const { el, applyLook } = CustomKinds;
const canvas = document.getElementById('canvas');

const KIND_DRAWERS = {
  clock: startClock,
  countdown: startCountdown,
  weather: startWeather,
  schedule: startScheduleUpdate,
  audio: startAudioVisualizer,
  media: (box, content, c) => showMedia(content, c),
};

export function clearCanvas() {
  stopTimers();
  releaseBackgroundMedia();
  canvas.querySelectorAll('.component, #backgroundVideo').forEach((node) => node.remove());
  canvas.style.backgroundImage = '';
  canvas.style.backgroundColor = '';
}

function createComponent(c) {
  const box = el('div', 'component component-' + c.type);
  box.dataset.id = c.id;
  box.style.left = c.x + 'px';
  box.style.top = c.y + 'px';
  box.style.width = c.width + 'px';
  box.style.height = c.height + 'px';
  const content = el('div', 'component-content');
  applyLook(content, c.bgColor, c.glass);
  box.appendChild(content);
  canvas.appendChild(box);
  KIND_DRAWERS[c.type](box, content, c);
  return box;
}

export function renderWallpaper(parsed) {
  clearCanvas();
  const meta = parsed.metadata;
  if (meta.theme !== undefined) setTheme(meta.theme);
  const background = meta.background;
  if (background.hasMedia) {
    if (parsed.isV2) loadBackgroundMediaV2(background);
    else if (parsed.backgroundMedia) loadEmbeddedBackground(parsed.backgroundMedia, background.mediaType);
  } else {
    canvas.style.backgroundColor = background.color || '#FFFFFF';
  }
  for (const c of meta.components) createComponent(c);
}

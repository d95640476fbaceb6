/* global CustomKinds */
// Every component on the canvas by its number: its box, content, settings, timers and the
// document listeners it added (one abort ends them all), and its common look.
import { canvas } from './canvas.js';
import { stopTimers } from './timers.js';

const { el } = CustomKinds;
export const components = new Map();
let componentCounter = 0;

export function nextNumber() {
  do componentCounter++;
  while (document.getElementById('component-' + componentCounter));
  return String(componentCounter);
}

export function numberOf(box) {
  return box.id.slice('component-'.length);
}

function makeBox(kind, number, x, y, width, height) {
  const box = el('div', 'component component-' + kind);
  box.id = 'component-' + number;
  box.dataset.kind = kind;
  box.style.left = x + 'px';
  box.style.top = y + 'px';
  box.style.width = width + 'px';
  box.style.height = height + 'px';
  const content = el('div', 'component-content');
  box.appendChild(content);
  for (const side of ['right', 'bottom', 'corner']) {
    const handle = el('div', 'resize-handle ' + side);
    handle.dataset.side = side;
    box.appendChild(handle);
  }
  return { box, content };
}

// One component from its kind and settings on the canvas, with nothing drawn in it yet.
export function addComponent(kind, number, rect, settings, look) {
  const { box, content } = makeBox(kind, number, rect.x, rect.y, rect.width, rect.height);
  const comp = { number, kind, box, content, settings, bgColor: look.bgColor, glass: look.glass, timers: [], listeners: new AbortController() };
  components.set(number, comp);
  canvas.appendChild(box);
  CustomKinds.applyLook(content, comp.bgColor, comp.glass);
  return comp;
}

export function removeComponent(comp) {
  stopTimers(comp);
  comp.listeners.abort();
  if (comp.previewUrl && comp.previewUrl.startsWith('blob:')) URL.revokeObjectURL(comp.previewUrl);
  comp.box.remove();
  components.delete(comp.number);
}

export function updateComponentBgColor(comp, colour) {
  comp.bgColor = colour;
  CustomKinds.applyLook(comp.content, comp.bgColor, comp.glass);
}

export function toggleComponentGlass(comp, on) {
  comp.glass = on;
  CustomKinds.applyLook(comp.content, comp.bgColor, on);
}

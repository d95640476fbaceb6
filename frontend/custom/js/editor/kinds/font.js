/* global CustomKinds */
// The font size and colour of the clock and the countdown.
import { group, input, colourGroup } from '../controls.js';

function fontSizeOf(value) {
  const n = parseFloat(value);
  return Number.isFinite(n) && n > 0 ? String(n) : null;
}

function updateComponentFontSize(comp, value) {
  const size = fontSizeOf(value);
  if (!size) return;
  comp.settings.fontSize = size;
  CustomKinds.sizeValue(comp.value, size);
}

function updateComponentFontColor(comp, colour) {
  comp.settings.fontColor = colour;
  comp.value.style.color = colour;
}

export function fontGroups(comp) {
  return [
    group('字体大小', input('number', comp.settings.fontSize, (v) => updateComponentFontSize(comp, v), { placeholder: '12-200' })),
    colourGroup('字体颜色', comp.settings.fontColor, (v) => updateComponentFontColor(comp, v)),
  ];
}

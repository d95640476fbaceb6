// Where the countdown stands: one of the five positions, or a custom layout set with the
// sliders and shown in a small preview of the screen.
/* global CountdownLook */
import { byId, stored, store } from './page.js';
import { flashSaved } from './saved-flash.js';

const sliders = () => [...document.querySelectorAll('#layoutControls input[type="range"]')];
const SLIDER_UNITS = { posX: '%', posY: '%', scale: '%', fontSize: '%', gap: 'px', dateOffset: 'px' };

function layoutOn() {
  return byId('layoutSwitch').classList.contains('on');
}

export function updatePositionUI() {
  const marked = CountdownLook.storedLayout().enabled ? null : stored('countdownTextPosition') || 'center';
  document.querySelectorAll('.position-option').forEach((o) => o.classList.toggle('selected', o.dataset.position === marked));
}

function showSliderValue(input) {
  const value = Number(input.value);
  const field = input.dataset.field;
  input.nextElementSibling.textContent = (field === 'dateOffset' && value > 0 ? '+' : '') + value + SLIDER_UNITS[field];
}

function setSliders(layout) {
  for (const input of sliders()) {
    input.value = String(layout[input.dataset.field]);
    showSliderValue(input);
  }
}

function sliderLayout() {
  const layout = {};
  for (const input of sliders()) layout[input.dataset.field] = parseInt(input.value, 10);
  return layout;
}

function updateLayoutPreview() {
  sliders().forEach(showSliderValue);
  const l = sliderLayout();
  const s = l.scale / 100;
  const f = l.fontSize / 100;
  const units = byId('previewUnits');
  if (!units.children.length) {
    ['天', '时', '分', '秒'].forEach((label, i) => {
      if (i > 0) {
        const sep = document.createElement('span');
        sep.className = 'preview-sep';
        sep.textContent = ':';
        units.appendChild(sep);
      }
      const unit = document.createElement('div');
      unit.className = 'preview-unit';
      const digit = document.createElement('b');
      digit.textContent = '0';
      const text = document.createElement('span');
      text.textContent = label;
      unit.append(digit, text);
      units.appendChild(unit);
    });
  }
  units.style.left = l.posX + '%';
  units.style.top = l.posY + '%';
  units.style.transform = 'translate(-50%, -50%) scale(' + s + ')';
  units.style.gap = l.gap / 3 + 'px';
  units.querySelectorAll('b').forEach((b) => (b.style.fontSize = 24 * f + 'px'));
  units.querySelectorAll('.preview-unit span').forEach((t) => (t.style.fontSize = 8 * f + 'px'));
  units.querySelectorAll('.preview-sep').forEach((t) => (t.style.fontSize = 20 * f + 'px'));
  const date = byId('previewDate');
  date.style.left = l.posX + '%';
  date.style.top = l.posY - 20 * s + l.dateOffset / 5 + '%';
}

function setLayoutSwitch(on) {
  byId('layoutSwitch').classList.toggle('on', on);
  byId('layoutControls').classList.toggle('hidden', !on);
}

function storeLayoutEnabled(on) {
  const layout = CountdownLook.storedLayoutObject();
  layout.enabled = on;
  store('countdownCustomLayout', JSON.stringify(layout));
}

function toggleCustomLayout() {
  const on = !layoutOn();
  storeLayoutEnabled(on);
  setLayoutSwitch(on);
  if (on) {
    setSliders(CountdownLook.storedLayout());
    updateLayoutPreview();
  }
  updatePositionUI();
}

function setTextPosition(position) {
  store('countdownTextPosition', position);
  if (layoutOn()) setLayoutSwitch(false);
  if (CountdownLook.storedLayout().enabled) storeLayoutEnabled(false);
  updatePositionUI();
}

export function loadCustomLayoutSettings() {
  const layout = CountdownLook.storedLayout();
  setLayoutSwitch(layout.enabled);
  if (!layout.enabled) return;
  setSliders(layout);
  updateLayoutPreview();
}

function resetCustomLayout() {
  const defaults = {};
  for (const [name, field] of Object.entries(CountdownLook.LAYOUT_FIELDS)) defaults[name] = field.def;
  setSliders(defaults);
  updateLayoutPreview();
}

function saveCustomLayout() {
  store('countdownCustomLayout', JSON.stringify({ enabled: layoutOn(), ...sliderLayout() }));
  flashSaved(byId('saveLayout'), '保存布局');
}

export function wireLayoutPanel() {
  byId('positionGrid').addEventListener('click', (e) => {
    const option = e.target.closest('.position-option');
    if (option) setTextPosition(option.dataset.position);
  });
  byId('layoutSwitch').addEventListener('click', toggleCustomLayout);
  sliders().forEach((input) => input.addEventListener('input', updateLayoutPreview));
  byId('resetLayout').addEventListener('click', resetCustomLayout);
  byId('saveLayout').addEventListener('click', saveCustomLayout);
}

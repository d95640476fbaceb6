/* global CustomKinds */
// The property panel of the selected component: its place, size and common look, its kind's
// own settings and the delete button.
import { removeComponent, updateComponentBgColor, toggleComponentGlass } from './components.js';
import { selectedComponent, selectComponent } from './selection.js';
import { later } from './timers.js';
import { KINDS, resized } from './kinds.js';
import { group, input, checkbox, button } from './controls.js';

const { el } = CustomKinds;
const propertyBody = document.getElementById('propertyBody');
const positionFields = {};

export function showPosition(comp) {
  if (positionFields.x) positionFields.x.value = Math.round(parseFloat(comp.box.style.left) || 0);
  if (positionFields.y) positionFields.y.value = Math.round(parseFloat(comp.box.style.top) || 0);
}

export function showSize(comp) {
  if (positionFields.w) positionFields.w.label.textContent = '宽度 (' + comp.box.offsetWidth + 'px)';
  if (positionFields.h) positionFields.h.label.textContent = '高度 (' + comp.box.offsetHeight + 'px)';
  if (positionFields.w) positionFields.w.field.value = comp.box.offsetWidth;
  if (positionFields.h) positionFields.h.field.value = comp.box.offsetHeight;
}

function updateComponentPos(comp, axis, value) {
  const v = parseFloat(value);
  if (!Number.isFinite(v)) return;
  comp.box.style[axis === 'x' ? 'left' : 'top'] = v + 'px';
}

function updateComponentSize(comp, dimension, value) {
  const v = parseInt(value, 10);
  if (!Number.isFinite(v)) return;
  comp.box.style[dimension] = v + 'px';
  later(comp, 100, () => resized(comp));
  updatePropertyPanel();
}

function deleteSelectedComponent() {
  const comp = selectedComponent();
  if (!comp) return;
  removeComponent(comp);
  selectComponent(null);
}

export function updatePropertyPanel() {
  propertyBody.textContent = '';
  for (const k of Object.keys(positionFields)) delete positionFields[k];
  const comp = selectedComponent();
  if (!comp) {
    propertyBody.appendChild(el('div', 'prop-empty', '选择一个组件以编辑属性'));
    return;
  }
  positionFields.x = input('number', '', (v) => updateComponentPos(comp, 'x', v));
  positionFields.y = input('number', '', (v) => updateComponentPos(comp, 'y', v));
  propertyBody.append(group('位置 X', positionFields.x), group('位置 Y', positionFields.y));
  for (const [key, dimension, hint] of [['w', 'width', '60-800'], ['h', 'height', '40-600']]) {
    const field = input('number', '', (v) => updateComponentSize(comp, dimension, v), { placeholder: hint });
    const g = group('', field);
    positionFields[key] = { field, label: g.querySelector('label') };
    propertyBody.appendChild(g);
  }
  showPosition(comp);
  showSize(comp);
  const colour = input('color', comp.bgColor === 'transparent' ? '#ffffff' : comp.bgColor, (v) => updateComponentBgColor(comp, v), { title: '背景颜色' });
  const clear = button('透明', () => updateComponentBgColor(comp, 'transparent'), 'small-btn', '透明背景');
  propertyBody.append(group('背景', colour, clear), group(null, checkbox('液态玻璃', comp.glass, (on) => toggleComponentGlass(comp, on))));
  KINDS[comp.kind].settings(comp).forEach((node) => propertyBody.appendChild(node));
  propertyBody.appendChild(button('删除组件', deleteSelectedComponent, 'danger-btn'));
}

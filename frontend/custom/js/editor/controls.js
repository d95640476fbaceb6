/* global CustomKinds */
// The form pieces of the property panel and the course dialog: a labelled row, fields that
// report their value, a switch, a button and a colour row.
const { el } = CustomKinds;

export function group(label, ...controls) {
  const g = el('div', 'prop-group');
  if (label !== null) g.appendChild(el('label', '', label));
  const row = el('div', 'prop-row');
  row.append(...controls);
  g.appendChild(row);
  return g;
}

export function input(type, value, onChange, attrs = {}) {
  const i = document.createElement('input');
  i.type = type;
  i.className = 'prop-input';
  i.value = value;
  Object.assign(i, attrs);
  i.addEventListener(type === 'range' || type === 'color' ? 'input' : 'change', () => onChange(i.value, i));
  return i;
}

export function checkbox(label, checked, onChange) {
  const wrap = el('label', 'switch');
  const box = document.createElement('input');
  box.type = 'checkbox';
  box.checked = checked;
  box.addEventListener('change', () => onChange(box.checked));
  wrap.append(box, document.createTextNode(label));
  return wrap;
}

export function button(label, onClick, className = 'small-btn', title) {
  const b = el('button', className, label);
  b.type = 'button';
  if (title) b.title = title;
  b.addEventListener('click', onClick);
  return b;
}

export function colourGroup(label, value, onChange) {
  return group(label, input('color', value, onChange));
}

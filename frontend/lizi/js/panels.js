// What formations write besides targets and colours: the information panel, the
// "模拟控制" panel of sliders and lists, and the annotation labels. Every text goes in as
// text; formation code supplies most of them.
import * as THREE from 'three';

// Both panels and the labels show only on windows that were wide at start.
const WIDE = window.innerWidth > 768;

export function createPanels() {
  const infoPanel = document.getElementById('info-panel');
  const infoTitle = document.getElementById('info-title');
  const infoDesc = document.getElementById('info-desc');
  const controlsPanel = document.getElementById('controls-panel');
  const rows = document.getElementById('controls-rows');
  const layer = document.getElementById('annotation-layer');
  let shownTitle = infoTitle.textContent;
  const controls = new Map();
  const labels = new Map();
  if (!WIDE) infoPanel.classList.remove('show');

  function setInfo(title, desc) {
    const t = String(title);
    if (t === shownTitle) return;
    shownTitle = t;
    infoTitle.textContent = t;
    infoDesc.textContent = desc === undefined || desc === null ? '' : String(desc);
    if (WIDE) infoPanel.classList.add('show');
  }

  function row(id, label) {
    const el = document.createElement('div');
    el.className = 'control-row';
    el.dataset.id = id;
    const head = document.createElement('div');
    head.className = 'row';
    const name = document.createElement('span');
    name.textContent = String(label);
    const value = document.createElement('span');
    value.className = 'value';
    head.append(name, value);
    el.appendChild(head);
    rows.appendChild(el);
    controlsPanel.classList.add('show');
    return { el, value };
  }

  // The first call with an id makes the slider and answers the initial value; later calls
  // answer the slider's value.
  function addControl(id, label, min, max, initial) {
    const known = controls.get(id);
    if (known) return known.value;
    const { el, value } = row(id, label);
    const slider = document.createElement('input');
    slider.type = 'range';
    slider.min = String(min);
    slider.max = String(max);
    slider.step = String((max - min) / 100);
    slider.value = String(initial);
    const entry = { value: initial };
    value.textContent = Number(initial).toFixed(2);
    slider.addEventListener('input', () => {
      entry.value = parseFloat(slider.value);
      value.textContent = entry.value.toFixed(2);
    });
    el.appendChild(slider);
    controls.set(id, entry);
    return entry.value;
  }

  function addDropdown(id, label, options, onChange) {
    if (controls.has(id)) return;
    const { el } = row(id, label);
    const select = document.createElement('select');
    options.forEach((text, i) => {
      const option = document.createElement('option');
      option.value = String(i);
      option.textContent = String(text);
      select.appendChild(option);
    });
    const entry = { value: 0 };
    select.addEventListener('change', () => {
      entry.value = Number(select.value);
      onChange(entry.value);
    });
    el.appendChild(select);
    controls.set(id, entry);
  }

  // The sliders' values by id (lists are not formation parameters).
  function controlValues() {
    const values = {};
    for (const [id, entry] of controls) values[id] = entry.value;
    return values;
  }

  function annotate(id, position, label) {
    let entry = labels.get(id);
    if (!entry) {
      const el = document.createElement('div');
      el.className = 'annotation';
      const dot = document.createElement('span');
      dot.className = 'dot';
      const line = document.createElement('span');
      line.className = 'line';
      const text = document.createElement('span');
      el.append(dot, line, text);
      layer.appendChild(el);
      entry = { el, text, position: new THREE.Vector3() };
      labels.set(id, entry);
    }
    entry.position.set(position.x, position.y, position.z);
    entry.text.textContent = String(label);
  }

  const projected = new THREE.Vector3();
  function placeAnnotations(camera) {
    if (!WIDE) return;
    const w = window.innerWidth;
    const h = window.innerHeight;
    for (const entry of labels.values()) {
      projected.copy(entry.position).project(camera);
      const x = (projected.x * 0.5 + 0.5) * w;
      const y = (-projected.y * 0.5 + 0.5) * h;
      const visible = projected.z < 1 && projected.z > -1 && x >= 0 && x <= w && y >= 0 && y <= h;
      entry.el.style.display = visible ? 'flex' : 'none';
      if (visible) entry.el.style.transform = `translate(${x}px, ${y}px)`;
    }
  }

  function clear() {
    infoPanel.classList.remove('show');
    infoTitle.textContent = '';
    infoDesc.textContent = '';
    shownTitle = null;
    rows.textContent = '';
    controls.clear();
    controlsPanel.classList.remove('show');
    layer.textContent = '';
    labels.clear();
  }

  return { setInfo, addControl, addDropdown, controlValues, annotate, placeAnnotations, clear };
}

// The clock's colours: the preset themes and the four colours of the form, stored as the
// display page reads them.
import { byId, stored, store } from './page.js';

const themePresets = [
  { name: '青柠薄荷', bg: '#1A1A1D', accent: '#4ECDC4', text: '#F5F5F5', textSecondary: '#9CA3AF' },
  { name: '深邃海洋', bg: '#0D1B2A', accent: '#00B4D8', text: '#E0E1DD', textSecondary: '#778DA9' },
  { name: '暗夜玫瑰', bg: '#1A1A2E', accent: '#E94560', text: '#F5F5F5', textSecondary: '#A0A0A0' },
  { name: '森林迷雾', bg: '#2D3436', accent: '#55EFC4', text: '#DFE6E9', textSecondary: '#636E72' },
  { name: '落日余晖', bg: '#2C1A1D', accent: '#FDCB6E', text: '#FFEAA7', textSecondary: '#DDA0A0' },
  { name: '极光紫夜', bg: '#1A1A2E', accent: '#A29BFE', text: '#F5F5F5', textSecondary: '#B8B8B8' },
  { name: '冰川蓝调', bg: '#1E272E', accent: '#74B9FF', text: '#F5F5F5', textSecondary: '#A4B0BE' },
  { name: '暖橙秋日', bg: '#2D2420', accent: '#E17055', text: '#F5F5F5', textSecondary: '#B2BEC3' },
  { name: '樱花粉梦', bg: '#2A2024', accent: '#FD79A8', text: '#F5F5F5', textSecondary: '#C8B8C8' },
  { name: '纯白简约', bg: '#F5F5F7', accent: '#2D3436', text: '#1A1A2E', textSecondary: '#636E72' },
];
// The form starts from these; the display page draws with them when nothing is stored.
const FORM_DEFAULTS = { customBgColor: '#1A1A1D', customAccentColor: '#4ECDC4', customTextColor: '#F5F5F5', customTextSecondary: '#9CA3AF' };
const COLOR_KEYS = { customBgColor: 'clockBgColor', customAccentColor: 'clockAccentColor', customTextColor: 'clockTextColor', customTextSecondary: 'clockTextSecondary' };

const colorForm = { ...FORM_DEFAULTS };
const colorPicker = ColorPicker.create({
  hsv: { h: 170, s: 100, v: 80 },
  swatches: ['#4ECDC4', '#2ECC71', '#FDCB6E', '#FF7675', '#74B9FF', '#A29BFE', '#FD79A8', '#F39C12', '#E17055', '#636E72', '#2D3436', '#FFFFFF'],
});

function generateThemePresets() {
  const grid = byId('presetGrid');
  grid.textContent = '';
  const chosen = stored('clockThemePreset');
  themePresets.forEach((preset, index) => {
    const card = document.createElement('div');
    card.className = 'preset-card' + (chosen === String(index) ? ' selected' : '');
    card.dataset.index = String(index);
    card.style.background = 'linear-gradient(135deg, ' + preset.bg + ' 0%, ' + preset.accent + ' 100%)';
    const name = document.createElement('span');
    name.textContent = preset.name;
    const check = document.createElement('span');
    check.className = 'preset-check';
    check.textContent = '✓';
    card.append(name, check);
    grid.appendChild(card);
  });
}

function markPreset(index) {
  document.querySelectorAll('.preset-card').forEach((c) => c.classList.toggle('selected', c.dataset.index === index));
}

function setColorField(field, value) {
  colorForm[field] = value;
  const el = document.querySelector('.color-field[data-field="' + field + '"]');
  el.querySelector('.color-swatch').style.background = PageColors.safe(value, 'transparent');
  el.querySelector('small').textContent = value;
}

function fillColorForm(colors) {
  for (const field of Object.keys(FORM_DEFAULTS)) setColorField(field, colors[field]);
}

function presetColors(preset) {
  return { customBgColor: preset.bg, customAccentColor: preset.accent, customTextColor: preset.text, customTextSecondary: preset.textSecondary };
}

function selectThemePreset(index) {
  const preset = themePresets[index];
  markPreset(String(index));
  const colors = presetColors(preset);
  fillColorForm(colors);
  store('clockThemePreset', String(index));
  for (const [field, key] of Object.entries(COLOR_KEYS)) store(key, colors[field]);
}

function openColorPicker(field) {
  colorPicker.open(colorForm[field], (text) => setColorField(field, text));
}

export function storeColorForm() {
  for (const [field, key] of Object.entries(COLOR_KEYS)) store(key, colorForm[field]);
}

// The presets, and the form filled from the chosen preset, else the stored colours.
export function initColors() {
  generateThemePresets();
  const presetIndex = stored('clockThemePreset');
  if (presetIndex !== null && /^\d+$/.test(presetIndex) && themePresets[Number(presetIndex)]) {
    fillColorForm(presetColors(themePresets[Number(presetIndex)]));
  } else if (stored('clockBgColor') !== null) {
    fillColorForm({
      customBgColor: stored('clockBgColor'),
      customAccentColor: stored('clockAccentColor') || FORM_DEFAULTS.customAccentColor,
      customTextColor: stored('clockTextColor') || FORM_DEFAULTS.customTextColor,
      customTextSecondary: stored('clockTextSecondary') || FORM_DEFAULTS.customTextSecondary,
    });
  } else {
    fillColorForm(colorForm);
  }
}

export function resetColors() {
  fillColorForm(FORM_DEFAULTS);
  markPreset(null);
}

export function wireThemePanel() {
  byId('presetGrid').addEventListener('click', (e) => {
    const card = e.target.closest('.preset-card');
    if (card) selectThemePreset(Number(card.dataset.index));
  });
  document.querySelectorAll('.color-field').forEach((f) => f.addEventListener('click', () => openColorPicker(f.dataset.field)));
}

// The colours of the wallpaper: the preset themes and the custom theme with its four
// colours, stored as the display page reads them.
import { byId, stored, store, sequence } from './page.js';
import { flashSaved } from './saved-flash.js';
import { bgImageOn, sendStoredBackground } from './background-panel.js';

const presetThemes = [
  { id: 'dark', name: '深邃暗夜', desc: '经典的深色模式，护眼舒适', bg: '#1A1A1D', accent: '#4ECDC4', text: '#F5F5F5', textSecondary: '#9CA3AF' },
  { id: 'light', name: '纯净白昼', desc: '明亮的浅色模式，清新自然', bg: '#FFFFFF', accent: '#4ECDC4', text: '#2D3436', textSecondary: '#636E72' },
  { id: 'midnight', name: '午夜蓝调', desc: '深邃的蓝色调，宁静优雅', bg: '#0F172A', accent: '#60A5FA', text: '#F1F5F9', textSecondary: '#94A3B8' },
  { id: 'forest', name: '森林迷雾', desc: '自然的绿色调，生机勃勃', bg: '#064E3B', accent: '#34D399', text: '#ECFDF5', textSecondary: '#6EE7B7' },
  { id: 'sunset', name: '落日余晖', desc: '温暖的橙红色调，浪漫温馨', bg: '#431407', accent: '#FB923C', text: '#FFF7ED', textSecondary: '#FDBA74' },
  { id: 'lavender', name: '薰衣草田', desc: '优雅的紫色调，梦幻迷人', bg: '#3B0764', accent: '#C084FC', text: '#FAF5FF', textSecondary: '#D8B4FE' },
  { id: 'rose', name: '玫瑰花园', desc: '柔和的粉色调，浪漫甜美', bg: '#4C0519', accent: '#FB7185', text: '#FFF1F2', textSecondary: '#FDA4AF' },
  { id: 'ocean', name: '深海秘境', desc: '神秘的青色调，深邃清凉', bg: '#083344', accent: '#22D3EE', text: '#ECFEFF', textSecondary: '#67E8F9' },
  { id: 'coffee', name: '焦糖拿铁', desc: '温暖的棕色调，醇厚舒适', bg: '#451A03', accent: '#D97706', text: '#FFFBEB', textSecondary: '#FCD34D' },
  { id: 'cherry', name: '樱花纷飞', desc: '淡雅的粉白色调，清新脱俗', bg: '#FCE7F3', accent: '#EC4899', text: '#831843', textSecondary: '#BE185D' },
  { id: 'mint', name: '薄荷清凉', desc: '清爽的绿色调，清凉宜人', bg: '#F0FDF4', accent: '#10B981', text: '#064E3B', textSecondary: '#059669' },
  { id: 'custom', name: '自定义主题', desc: '使用你自己搭配的颜色', bg: '#1A1A1D', accent: '#4ECDC4', text: '#F5F5F5', textSecondary: '#9CA3AF' },
];
const CUSTOM_DEFAULTS = { customBgColor: '#1A1A1D', customAccentColor: '#4ECDC4', customTextColor: '#F5F5F5', customTextSecondary: '#9CA3AF' };
const customFields = { ...CUSTOM_DEFAULTS };
const themeSequence = sequence();
const colorPicker = ColorPicker.create({
  whole: true,
  upper: true,
  hsv: { h: 170, s: 60, v: 80 },
  swatches: ['#4ECDC4', '#FF7675', '#FDCB6E', '#2ECC71', '#74B9FF', '#A29BFE', '#FD79A8', '#F39C12', '#E17055', '#636E72', '#2D3436', '#FFFFFF'],
});

function storedCustomTheme() {
  try {
    const value = JSON.parse(stored('countdownCustomTheme'));
    return value && typeof value === 'object' ? value : null;
  } catch (error) {
    return null;
  }
}

function storeWallpaperColors(bg, accent, text, textSecondary) {
  if (bg !== null) store('countdownWallpaperBg', bg);
  store('countdownWallpaperAccent', accent);
  store('countdownWallpaperText', text);
  store('countdownWallpaperTextSecondary', textSecondary);
}

function renderPresetThemes() {
  themeSequence.cancel();
  const list = byId('themeList');
  list.textContent = '';
  const chosen = stored('countdownWallpaperTheme') || 'dark';
  presetThemes.forEach((t, i) => {
    const card = document.createElement('div');
    card.className = 'theme-card' + (t.id === chosen ? ' selected' : '');
    card.dataset.theme = t.id;
    const preview = document.createElement('div');
    preview.className = 'theme-preview';
    preview.style.background = t.bg;
    const bar = document.createElement('span');
    bar.className = 'bar';
    bar.style.background = t.accent;
    const aa = document.createElement('span');
    aa.className = 'aa';
    aa.style.color = t.text;
    aa.textContent = 'Aa';
    preview.append(bar, aa);
    const name = document.createElement('h4');
    name.textContent = t.name;
    const desc = document.createElement('p');
    desc.textContent = t.desc;
    const check = document.createElement('span');
    check.className = 'theme-check';
    check.textContent = '✓';
    card.append(preview, name, desc, check);
    list.appendChild(card);
    themeSequence.at(i * 50, () => card.classList.add('shown'));
  });
}

function setWallpaperTheme(id) {
  store('countdownWallpaperTheme', id);
  if (id === 'custom') {
    const custom = storedCustomTheme();
    if (custom && custom.bg) storeWallpaperColors(custom.bg, custom.accent, custom.text, custom.textSecondary);
  } else {
    const t = presetThemes.find((p) => p.id === id);
    if (t) storeWallpaperColors(t.bg, t.accent, t.text, t.textSecondary);
  }
  renderPresetThemes();
}

function setCustomField(field, value) {
  customFields[field] = value;
  const row = document.querySelector('.color-row[data-field="' + field + '"]');
  row.querySelector('input').value = value;
  row.querySelector('.swatch').style.background = PageColors.safe(value, 'transparent');
}

function loadCustomColorValues() {
  const custom = storedCustomTheme() || {};
  setCustomField('customBgColor', custom.bg || CUSTOM_DEFAULTS.customBgColor);
  setCustomField('customAccentColor', custom.accent || CUSTOM_DEFAULTS.customAccentColor);
  setCustomField('customTextColor', custom.text || CUSTOM_DEFAULTS.customTextColor);
  setCustomField('customTextSecondary', custom.textSecondary || CUSTOM_DEFAULTS.customTextSecondary);
}

function resetCustomColor() {
  for (const [field, value] of Object.entries(CUSTOM_DEFAULTS)) setCustomField(field, value);
}

function openColorPicker(field) {
  colorPicker.open(customFields[field], (text) => setCustomField(field, text));
}

async function saveCustomTheme() {
  const on = bgImageOn();
  store('countdownCustomTheme', JSON.stringify({
    bg: customFields.customBgColor,
    accent: customFields.customAccentColor,
    text: customFields.customTextColor,
    textSecondary: customFields.customTextSecondary,
    useBgImage: on,
  }));
  store('countdownWallpaperTheme', 'custom');
  store('countdownUseBgImage', on ? 'true' : 'false');
  storeWallpaperColors(on ? null : customFields.customBgColor, customFields.customAccentColor, customFields.customTextColor, customFields.customTextSecondary);
  renderPresetThemes();
  flashSaved(byId('saveTheme'), '保存并应用');
  if (on) await sendStoredBackground();
}

// Each opening of the panel draws the themes again and shows the stored custom colours.
export function loadThemePanel() {
  renderPresetThemes();
  loadCustomColorValues();
}

export function wireThemePanel() {
  byId('themeList').addEventListener('click', (e) => {
    const card = e.target.closest('.theme-card');
    if (card) setWallpaperTheme(card.dataset.theme);
  });
  document.querySelectorAll('.color-row').forEach((row) => row.addEventListener('click', () => openColorPicker(row.dataset.field)));
  byId('resetColors').addEventListener('click', resetCustomColor);
  byId('saveTheme').addEventListener('click', saveCustomTheme);
}

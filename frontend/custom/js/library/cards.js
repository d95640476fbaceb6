/* global WallpaperCache */
// The cards of the kept wallpapers between the two fixed ones: how they come in, what a
// click, the pen and the bin do, and how the cards leave with the page.
import { UNNAMED, formatSavedAt } from './texts.js';
import { iconButton, PEN, BIN } from './icon-button.js';
import { showToast, showLoading } from './notices.js';
import { theme } from './theme.js';
import { applyWallpaper } from './commands.js';

const { isDesktop } = VelmoraPage;
const { loadAllCacheWallpapers, loadCacheWallpaper, deleteCacheWallpaper } = WallpaperCache;
const grid = document.getElementById('wallpaperGrid');
const importCard = document.getElementById('importCard');

export function appear(card, delay) {
  setTimeout(() => card.classList.add('visible'), delay);
}

// Cards fade out one after another, then the cover, then the page goes.
export function leaveTo(address) {
  const cards = [...grid.querySelectorAll('.card')];
  cards.forEach((card, i) => setTimeout(() => card.classList.add('leaving'), i * 50));
  setTimeout(() => {
    showLoading(true);
    setTimeout(() => {
      window.location.href = address;
    }, 100);
  }, cards.length * 50 + 150);
}

function editCachedWallpaper(key) {
  leaveTo('editor.html?edit=' + encodeURIComponent(key));
}

async function deleteCachedWallpaperCard(key, card) {
  if (!window.confirm('确定要删除这个壁纸项目吗？')) return;
  try {
    await deleteCacheWallpaper(key);
  } catch (error) {
    alert('删除失败，请重试');
    return;
  }
  card.classList.add('removing');
  setTimeout(() => card.remove(), 300);
}

async function applyCachedWallpaper(key) {
  if (!isDesktop) {
    leaveTo('player.html?source=cache&key=' + encodeURIComponent(key));
    return;
  }
  let record;
  try {
    record = await loadCacheWallpaper(key);
  } catch (error) {
    record = undefined;
  }
  if (!record || !record.buffer) {
    showToast('加载壁纸数据失败', 'error');
    return;
  }
  try {
    await applyWallpaper(key, record, theme.isDark() ? 'dark' : 'light');
    showToast('自定义壁纸已应用到桌面');
  } catch (error) {
    showToast('应用失败，请重试', 'error');
  }
}

function createCacheWallpaperCard(key, record) {
  const card = document.createElement('div');
  card.className = 'card wallpaper-card';
  card.dataset.key = key;
  if (record.hasMedia === true) {
    const badge = document.createElement('span');
    badge.className = 'media-badge';
    badge.textContent = 'M';
    card.appendChild(badge);
  }
  const name = document.createElement('h3');
  name.textContent = record.projectName || UNNAMED;
  const saved = document.createElement('p');
  saved.textContent = '保存于 ' + formatSavedAt(record.savedAt);
  const actions = document.createElement('div');
  actions.className = 'card-actions';
  const edit = iconButton('edit-btn', '编辑', PEN);
  const remove = iconButton('delete-btn', '删除', BIN);
  edit.addEventListener('click', (e) => {
    e.stopPropagation();
    editCachedWallpaper(key);
  });
  remove.addEventListener('click', (e) => {
    e.stopPropagation();
    deleteCachedWallpaperCard(key, card);
  });
  actions.append(edit, remove);
  card.append(name, saved, actions);
  card.addEventListener('click', () => applyCachedWallpaper(key));
  return card;
}

const savedTime = (r) => {
  const t = Date.parse(r.savedAt);
  return Number.isFinite(t) ? t : 0;
};

export async function loadCustomWallpapers() {
  let entries = [];
  try {
    entries = await loadAllCacheWallpapers();
  } catch (error) {
    entries = [];
  }
  const kept = entries
    .filter(({ record }) => record && record.buffer && typeof record.projectName === 'string' && record.projectName !== '')
    .sort((a, b) => savedTime(a.record) - savedTime(b.record));
  kept.forEach(({ key, record }, i) => {
    const card = createCacheWallpaperCard(key, record);
    grid.insertBefore(card, importCard);
    appear(card, 200 + 100 * (kept.length - 1 - i));
  });
}

export async function refreshCacheList() {
  grid.querySelectorAll('.wallpaper-card').forEach((card) => card.remove());
  await loadCustomWallpapers();
}

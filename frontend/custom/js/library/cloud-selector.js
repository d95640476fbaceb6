/* global VelmoraParser, CloudWallpapers, CustomPages */
// Importing from the cloud: the list of the user's cloud wallpapers, taking one into the
// library, and deleting one from the cloud.
import { formatFileSize, formatDate, projectNameOf } from './texts.js';
import { iconButton, BIN } from './icon-button.js';
import { showLoading } from './notices.js';
import { closeImportOptionsDialog, keepImported } from './import.js';

const { openModal, closeModal } = CustomPages;
const cloudSelector = document.getElementById('cloudSelector');
const cloudList = document.getElementById('cloudList');

export async function openCloudImportDialog() {
  closeImportOptionsDialog();
  if (!(await CloudWallpapers.ensureSignedIn('无法连接到服务器'))) return;
  showLoading(true);
  let answer;
  try {
    answer = await CloudWallpapers.list();
  } catch (error) {
    showLoading(false);
    alert('获取云端壁纸失败，请检查网络连接');
    return;
  }
  showLoading(false);
  if (!answer.success) {
    alert('获取云端壁纸失败: ' + (answer.message || '未知错误'));
    return;
  }
  const wallpapers = Array.isArray(answer.wallpapers) ? answer.wallpapers.filter((w) => w && typeof w === 'object') : [];
  if (wallpapers.length === 0) {
    alert('云端暂无保存的壁纸');
    return;
  }
  showCloudWallpaperSelector(wallpapers);
}

export function closeCloudSelector() {
  closeModal(cloudSelector);
}

function cloudName(w) {
  return w.name === undefined || w.name === null ? '' : String(w.name);
}

function showCloudWallpaperSelector(wallpapers) {
  cloudList.textContent = '';
  for (const w of wallpapers) {
    const item = document.createElement('div');
    item.className = 'cloud-item';
    const info = document.createElement('div');
    info.className = 'cloud-info';
    const name = document.createElement('div');
    name.className = 'cloud-name';
    name.textContent = cloudName(w);
    const meta = document.createElement('div');
    meta.className = 'cloud-meta';
    meta.textContent = formatFileSize(w.size) + ' · ' + formatDate(w.updated_at);
    info.append(name, meta);
    const remove = iconButton('cloud-delete', '删除', BIN);
    remove.addEventListener('click', (e) => {
      e.stopPropagation();
      deleteCloudWallpaper(w, item, remove);
    });
    const arrow = document.createElement('span');
    arrow.className = 'cloud-arrow';
    arrow.textContent = '›';
    item.append(info, remove, arrow);
    item.addEventListener('click', () => {
      closeModal(cloudSelector);
      importFromCloud(w);
    });
    cloudList.appendChild(item);
  }
  openModal(cloudSelector);
}

async function importFromCloud(w) {
  showLoading(true);
  try {
    const bytes = await CloudWallpapers.download(w.id);
    // Whatever keeps a downloaded copy from being read, the cloud import says it in one text.
    let parsed;
    try {
      parsed = VelmoraParser.parse(bytes);
    } catch (error) {
      throw PageErrors.error('无效的文件格式');
    }
    showLoading(false);
    await keepImported(bytes, parsed, projectNameOf(cloudName(w)));
  } catch (error) {
    showLoading(false);
    alert('导入失败: ' + PageErrors.shown(error, '无法从云端下载壁纸'));
  }
}

async function deleteCloudWallpaper(w, item, button) {
  if (!window.confirm('确定要删除这个云端壁纸吗？此操作不可恢复。')) return;
  button.classList.add('busy');
  let answer;
  try {
    answer = await CloudWallpapers.remove(w.id);
  } catch (error) {
    button.classList.remove('busy');
    alert('删除失败，请检查网络连接');
    return;
  }
  if (!answer.success) {
    button.classList.remove('busy');
    alert('删除失败: ' + (answer.message || '未知错误'));
    return;
  }
  item.classList.add('removing');
  setTimeout(() => {
    item.remove();
    if (!cloudList.querySelector('.cloud-item')) {
      closeModal(cloudSelector);
      alert('云端暂无壁纸');
    }
  }, 300);
}

// The library of downloaded videos: the downloads folder read at load, each video playing
// silently in its card while the card is on screen, set as the wallpaper or deleted. Web
// mode keeps the list in local storage.
import * as commands from './commands.js';
import { showToast } from './notices.js';
import { PLACEHOLDER } from './covers.js';
import { confirmAction } from './dialogs.js';
import { addPreview, dropPreview } from './previews.js';

const { isDesktop } = VelmoraPage;
const { el, failureText } = ToolPage;
const libraryGrid = document.getElementById('libraryGrid');
let downloaded = [];

function saveWebLibrary() {
  if (!isDesktop) localStorage.setItem('bili-downloaded', JSON.stringify(downloaded));
}

export async function loadLibrary() {
  if (!isDesktop) {
    try {
      const stored = JSON.parse(localStorage.getItem('bili-downloaded') || '[]');
      downloaded = Array.isArray(stored) ? stored : [];
    } catch (error) {
      console.error('读取已下载列表失败:', error);
      downloaded = [];
    }
    renderLibrary();
    return;
  }
  try {
    const videos = await commands.downloadedVideos();
    downloaded = (videos || []).map((v) => ({
      id: v.id,
      bvid: v.bvid,
      title: v.title,
      cover: v.cover,
      qualityLabel: v.quality_label,
      filePath: v.file_path,
      downloadTime: v.download_time,
      fileSize: v.file_size,
    }));
  } catch (error) {
    console.error('扫描已下载视频失败:', error);
  }
  renderLibrary();
}

// The folder scan's record of a file, or null.
async function scannedRecord(filePath) {
  if (!isDesktop) return null;
  try {
    const videos = await commands.downloadedVideos();
    return (videos || []).find((v) => v.file_path === filePath) || null;
  } catch (error) {
    console.error('读取文件大小失败:', error);
    return null;
  }
}

// The form in which the folder scan gives its times, so that a just-finished video reads
// like those listed at load.
function localTimeText(date) {
  const two = (n) => String(n).padStart(2, '0');
  return date.getFullYear() + '-' + two(date.getMonth() + 1) + '-' + two(date.getDate()) + ' ' + two(date.getHours()) + ':' + two(date.getMinutes());
}

// The library's record of a finished queue entry. Its size and quality name are the
// folder scan's, so that the file reads the same as after a reload.
export async function libraryItem(entry) {
  const scanned = await scannedRecord(entry.filePath);
  return {
    id: entry.id,
    bvid: entry.bvid,
    title: entry.title,
    cover: entry.cover,
    qualityLabel: scanned && scanned.quality_label ? scanned.quality_label : entry.qualityLabel,
    filePath: entry.filePath,
    downloadTime: localTimeText(new Date()),
    fileSize: scanned ? scanned.file_size : '未知大小',
  };
}

// The folder scan at load may already list the file of a task finished while the page was
// closed: it is shown once.
export function addToLibrary(item) {
  downloaded = [item].concat(downloaded.filter((d) => !item.filePath || d.filePath !== item.filePath));
  renderLibrary();
}

function previewSource(filePath) {
  if (!filePath) return null;
  if (!isDesktop) return String(filePath);
  try {
    return VelmoraPage.convertFileSrc(String(filePath));
  } catch (error) {
    console.error('转换文件路径失败:', error);
    return null;
  }
}

function newCard(item) {
  const card = el('div', 'video-item');
  const preview = el('div', 'preview');
  const poster = el('img');
  poster.alt = '';
  poster.src = PLACEHOLDER;
  preview.appendChild(poster);
  const source = previewSource(item.filePath);
  if (source) addPreview(card, preview, source);
  const info = el('div', 'item-info');
  const meta = el('div', 'item-meta');
  meta.append(el('span', 'item-quality', item.qualityLabel), el('span', 'item-size', item.fileSize || '未知大小'));
  const actions = el('div', 'item-actions');
  const setBtn = el('button', 'set-wallpaper', '设为壁纸');
  setBtn.addEventListener('click', () => setAsWallpaper(item));
  const deleteBtn = el('button', 'delete', '删除');
  deleteBtn.addEventListener('click', () => deleteVideo(item));
  actions.append(setBtn, deleteBtn);
  info.append(el('h4', 'item-title', item.title), meta, el('div', 'item-time', item.downloadTime), actions);
  card.append(preview, info);
  return card;
}

// Each entry's card, kept from one drawing to the next: a video added or deleted makes or
// drops one card, and the previews beside it play on.
let cards = new Map();

function renderLibrary() {
  saveWebLibrary();
  const kept = new Map(downloaded.map((item) => [item, cards.get(item) || newCard(item)]));
  for (const [item, card] of cards) if (!kept.has(item)) dropPreview(card);
  cards = kept;
  if (downloaded.length) libraryGrid.replaceChildren(...cards.values());
  else libraryGrid.replaceChildren(el('div', 'empty', '暂无已下载的视频'));
}

async function setAsWallpaper(item) {
  if (!isDesktop) {
    showToast('请在桌面端使用此功能', 'warning');
    return;
  }
  try {
    await commands.setAsWallpaper(item);
    showToast('已设为壁纸！');
  } catch (error) {
    console.error('设置壁纸失败:', error);
    showToast(failureText('设置壁纸失败: ', error), 'error');
  }
}

async function deleteVideo(item) {
  const message = '确定要删除视频 "' + item.title + '" 吗？\n此操作将永久删除文件，无法恢复。';
  if (!(await confirmAction(message))) return;
  if (isDesktop) {
    try {
      await commands.deleteVideoFile(item.filePath);
    } catch (error) {
      console.error('删除视频失败:', error);
      showToast(failureText('删除失败: ', error), 'error');
      return;
    }
  }
  downloaded = downloaded.filter((d) => d !== item);
  renderLibrary();
  showToast(isDesktop ? '视频已删除' : '已从列表中移除');
}

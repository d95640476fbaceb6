/* global VelmoraFormat, CustomKinds, CustomPages */
// The canvas background of a picture or a video (the settings page's media section): chosen
// in the program by its path, in a browser as a file; shown on the canvas (a video as a sign
// only), held to 500 MB, and written into the wallpaper's background.
import { canvas, canvasColor, bgMediaToggle, pageColour, updateCanvasBg, updateGridLines } from './canvas.js';
import { theme } from './theme.js';
import { saveFileHandle, deleteFileHandle } from './handle-store.js';
import { chooseInProgram, pickerTypes, pickWithInput } from './file-picking.js';

const { el } = CustomKinds;
const { isDesktop } = VelmoraPage;
const MAX_MEDIA_BYTES = 500 * 1024 * 1024;
const bgMedia = { path: null, fileName: null, kind: null, handle: null, url: null };
const bgPreview = document.getElementById('bgMediaPreview');
const bgPathLine = document.getElementById('bgMediaPath');
const clearBgButton = document.getElementById('clearBgMediaBtn');
const bgSection = document.getElementById('bgMediaSection');

const fileAddress = (path) => (isDesktop ? VelmoraPage.convertFileSrc(path) : 'file:///' + String(path).replace(/\\/g, '/'));
const isVideoKind = (kind) => String(kind).startsWith('video');

function setColourControlEnabled(on) {
  canvasColor.disabled = !on;
  canvasColor.closest('.setting-row').classList.toggle('disabled-control', !on);
}

function removeCanvasMedia() {
  canvas.classList.remove('media-image');
  canvas.querySelectorAll('.video-indicator').forEach((n) => n.remove());
  canvas.style.backgroundImage = '';
  canvas.style.backgroundSize = '';
}

function applyBgMediaToCanvas() {
  removeCanvasMedia();
  if (!bgMedia.url) return;
  if (isVideoKind(bgMedia.kind)) {
    canvas.style.backgroundColor = '#1A1A1D';
    canvas.style.backgroundImage = 'none';
    const indicator = el('div', 'video-indicator');
    indicator.append(el('div', '', '🎬'), el('div', '', '视频背景'), el('div', '', '(播放器中显示)'));
    canvas.insertBefore(indicator, canvas.firstChild);
  } else {
    canvas.classList.add('media-image');
    canvas.style.backgroundImage = CustomKinds.cssUrl(bgMedia.url);
    canvas.style.backgroundSize = 'cover';
  }
}

function updateBgMediaPreview() {
  bgPreview.textContent = '';
  bgPreview.style.backgroundImage = '';
  if (!bgMedia.url) {
    bgPreview.appendChild(el('span', '', '暂无媒体文件'));
  } else if (isVideoKind(bgMedia.kind)) {
    bgPreview.append(el('span', '', '🎬'), el('span', '', '视频: ' + bgMedia.fileName), el('span', '', '(预览禁用)'));
  } else {
    bgPreview.style.backgroundImage = CustomKinds.cssUrl(bgMedia.url);
  }
  const known = Boolean(bgMedia.url);
  clearBgButton.classList.toggle('hidden', !known);
  bgPathLine.classList.toggle('hidden', !known);
}

// The section opens and the colour gives way.
function showMediaSection() {
  bgMediaToggle.checked = true;
  bgSection.classList.add('open');
  setColourControlEnabled(false);
}

function switchOn() {
  bgSection.classList.add('open');
  setColourControlEnabled(false);
  if (bgMedia.path) {
    bgMedia.url = fileAddress(bgMedia.path);
    updateBgMediaPreview();
    applyBgMediaToCanvas();
  }
}

function switchOff() {
  bgSection.classList.remove('open');
  setColourControlEnabled(true);
  removeCanvasMedia();
  canvasColor.value = pageColour(theme.isDark());
  updateCanvasBg();
  updateGridLines();
}

function toggleBgMedia(on) {
  bgMediaToggle.checked = on;
  if (on) switchOn();
  else switchOff();
}

// file: { name, type, size, blob } where blob is the File when the page has one.
export function processBgMediaFile(file, path) {
  let kind = null;
  if (file.type && file.type.startsWith('image/')) kind = 'image';
  else if (file.type && file.type.startsWith('video/')) kind = 'video';
  else if (!file.type && path) kind = VelmoraFormat.kindOfPath(path) || null;
  if (!kind) {
    alert('请选择有效的图片或视频文件');
    return;
  }
  if (file.size > MAX_MEDIA_BYTES) {
    alert('文件大小超过 500MB 限制');
    return;
  }
  if (bgMedia.url && bgMedia.url.startsWith('blob:')) URL.revokeObjectURL(bgMedia.url);
  let mediaPath = path || null;
  if (mediaPath) bgMedia.url = fileAddress(mediaPath);
  else if (file.blob && file.blob.path) {
    mediaPath = file.blob.path;
    bgMedia.url = 'file:///' + mediaPath.replace(/\\/g, '/');
  } else bgMedia.url = URL.createObjectURL(file.blob);
  bgMedia.path = mediaPath;
  bgMedia.fileName = file.name;
  bgMedia.kind = kind;
  bgPathLine.textContent = mediaPath || file.name;
  updateBgMediaPreview();
  applyBgMediaToCanvas();
  if (!bgMediaToggle.checked) showMediaSection();
}

const asFile = (f) => ({ name: f.name, type: f.type, size: f.size, blob: f });

// The size of a file known only by its path, without reading it into the page: asked for
// its first byte, the file's asset address answers with the whole length as well
// ("bytes 0-0/<size>").
export async function sizeOfPath(path) {
  const response = await fetch(VelmoraPage.convertFileSrc(path), { headers: { Range: 'bytes=0-0' } });
  if (response.body) response.body.cancel().catch(() => {});
  const total = /\/(\d+)$/.exec(response.headers.get('content-range') || '');
  if (!total) throw PageErrors.error('无法读取文件大小');
  return Number(total[1]);
}

// A local file chosen in the program's dialog is not read: its kind comes from its name,
// its size from its asset address.
async function selectBgMediaFile() {
  try {
    if (isDesktop) {
      const path = await chooseInProgram('图片和视频文件');
      if (!path) return;
      const file = { name: VelmoraFormat.fileNameOf(path), type: '', size: 0, blob: null };
      // a file of another kind is refused for its kind, before anything is asked of it
      if (VelmoraFormat.kindOfPath(path)) file.size = await sizeOfPath(path);
      processBgMediaFile(file, path);
      return;
    }
    if (typeof window.showOpenFilePicker === 'function') {
      let handle;
      try {
        [handle] = await window.showOpenFilePicker({ multiple: false, types: pickerTypes('图片和视频文件') });
      } catch (error) {
        if (error && error.name === 'AbortError') return;
        throw error;
      }
      bgMedia.handle = handle;
      saveFileHandle(handle).catch((error) => console.error('保存文件句柄失败:', error));
      processBgMediaFile(asFile(await handle.getFile()), null);
      return;
    }
    pickWithInput(document.getElementById('bgMediaInput'), (file) => handleBgMediaSelect(file));
  } catch (error) {
    alert('选择文件失败: ' + PageErrors.pageOnly(error, '无法读取所选文件'));
  }
}

function handleBgMediaSelect(file) {
  bgMedia.handle = null;
  processBgMediaFile(asFile(file), null);
}

function clearBgMedia() {
  if (bgMedia.url && bgMedia.url.startsWith('blob:')) URL.revokeObjectURL(bgMedia.url);
  Object.assign(bgMedia, { path: null, fileName: null, kind: null, handle: null, url: null });
  deleteFileHandle().catch((error) => console.error('删除文件句柄失败:', error));
  updateBgMediaPreview();
  bgPathLine.textContent = '';
  document.getElementById('bgMediaInput').value = '';
  toggleBgMedia(false);
}

export function restoreBgMediaFromData(path, name, kind) {
  Object.assign(bgMedia, { path, fileName: name, kind, handle: null, url: fileAddress(path) });
  bgPathLine.textContent = name;
  updateBgMediaPreview();
  applyBgMediaToCanvas();
  showMediaSection();
}

export function loadBgMediaSettings() {
  toggleBgMedia(false);
}

// The background part of the wallpaper record: media only with a path to play it from.
export async function collectBackground() {
  const background = { hasMedia: bgMediaToggle.checked, color: VelmoraFormat.isColour(canvasColor.value) ? canvasColor.value.toUpperCase() : '#FFFFFF' };
  if (bgMediaToggle.checked) {
    if (bgMedia.path) {
      Object.assign(background, { filePath: bgMedia.path, mediaPath: bgMedia.path, fileName: bgMedia.fileName, mediaType: bgMedia.kind });
    } else if (bgMedia.handle) {
      try {
        const file = await bgMedia.handle.getFile();
        background.mediaType = file.type;
        background.fileName = file.name;
        if (file.path) Object.assign(background, { filePath: file.path, mediaPath: file.path });
      } catch (error) {
        console.error('读取文件句柄失败:', error);
      }
    }
  }
  if (!background.mediaPath) background.hasMedia = false;
  return background;
}

export function wireBackgroundMedia() {
  bgMediaToggle.addEventListener('change', () => toggleBgMedia(bgMediaToggle.checked));
  document.getElementById('selectBgMediaBtn').addEventListener('click', selectBgMediaFile);
  clearBgButton.addEventListener('click', clearBgMedia);
}

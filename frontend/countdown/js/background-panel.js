// The background picture or video of the wallpaper: the switch, the file kept in the page's
// database (large pictures made smaller first) and its preview, and the message that hands
// a new one to an open display page.
import { byId, stored, store } from './page.js';

const mediaDB = BackgroundMedia.store('VelmoraDB', 'bgImages', '数据库未初始化');
const MEDIA_CHANNEL = 'countdown_bgmedia_channel';
let previewAddress = null;

const initDB = () => (mediaDB.isOpen() ? Promise.resolve() : mediaDB.open());
const saveMediaToDB = (id, data, name, type) => mediaDB.put({ id, data, name, type, timestamp: Date.now() });
const getMediaFromDB = (id) => mediaDB.get(id);
const sendMediaToDisplayPage = (data, type) => BackgroundMedia.post(MEDIA_CHANNEL, data, type);

export function bgImageOn() {
  return byId('bgImageSwitch').classList.contains('on');
}

function setBgImageSwitch(on) {
  byId('bgImageSwitch').classList.toggle('on', on);
  byId('bgImageArea').classList.toggle('hidden', !on);
  document.querySelector('.color-row[data-field="customBgColor"]').classList.toggle('dimmed', on);
}

function toggleBgImage() {
  const on = !bgImageOn();
  store('countdownUseBgImage', on ? 'true' : 'false');
  setBgImageSwitch(on);
}

// Hands the stored background to an open display page.
export async function sendStoredBackground() {
  try {
    const record = await getMediaFromDB('countdownBg');
    if (record && record.data) sendMediaToDisplayPage(record.data, record.type);
  } catch (error) {
    console.error('读取背景失败:', error);
  }
}

function showPreviewText(text) {
  byId('bgPreview').textContent = text;
}

function showPreview(src, type) {
  BackgroundMedia.preview(byId('bgPreview'), src, type, false);
}

function showStoredName() {
  const name = stored('countdownBgMediaName');
  if (name) showPreviewText('已选择: ' + name);
}

function setBusy(on) {
  byId('bgBusy').classList.toggle('shown', on);
  byId('bgPreview').classList.toggle('hidden', on);
}

function loadImage(data) {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error('图片无法读取'));
    img.src = data;
  });
}

async function compressImage(data, maxWidth, maxHeight, quality) {
  const img = await loadImage(data);
  let width = img.naturalWidth;
  let height = img.naturalHeight;
  if (width > maxWidth || height > maxHeight) {
    const ratio = Math.min(maxWidth / width, maxHeight / height);
    width = Math.floor(width * ratio);
    height = Math.floor(height * ratio);
  }
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  canvas.getContext('2d').drawImage(img, 0, 0, width, height);
  return canvas.toDataURL('image/jpeg', quality);
}

async function handleBgImageSelect(event) {
  const chosen = await BackgroundMedia.readChosen(event.target, { sizeFirst: false, tooLarge: '文件大小超过 80MB 限制', reading: setBusy });
  if (!chosen) return;
  const { file, type } = chosen;
  let { data } = chosen;
  try {
    if (type === 'image' && file.size > 2 * 1024 * 1024) data = await compressImage(data, 1920, 1080, 0.85);
    // One put replaces the old record: a save that fails leaves the old background.
    await saveMediaToDB('countdownBg', data, file.name, type);
    store('countdownBgMediaName', file.name);
    store('countdownBgMediaType', type);
    if (previewAddress) URL.revokeObjectURL(previewAddress);
    previewAddress = type === 'video' ? URL.createObjectURL(file) : null;
    showPreview(previewAddress || data, type);
    setBusy(false);
    sendMediaToDisplayPage(data, type);
  } catch (error) {
    alert('保存失败，请重试');
    setBusy(false);
  }
}

async function loadBgImageSettings() {
  const on = stored('countdownUseBgImage') === 'true';
  setBgImageSwitch(on);
  if (!on) return;
  try {
    const record = await getMediaFromDB('countdownBg');
    if (record && record.data) showPreview(record.data, record.type);
    else showStoredName();
  } catch (error) {
    showStoredName();
  }
}

// Each opening of the panel shows the switch and the stored file.
export function loadBackgroundPanel() {
  initDB().then(loadBgImageSettings).catch((error) => console.error('打开数据库失败:', error));
}

export function wireBackgroundPanel() {
  byId('bgImageSwitch').addEventListener('click', toggleBgImage);
  byId('bgChoose').addEventListener('click', () => byId('bgInput').click());
  byId('bgInput').addEventListener('change', handleBgImageSelect);
}

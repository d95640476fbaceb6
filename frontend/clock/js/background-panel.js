// The background picture or video of the clock: the switch, the file kept in the page's
// database and its preview, and the message that hands a new one to an open display page.
import { byId, stored, store } from './page.js';

const MEDIA_ID = 'clockBg';
const MEDIA_CHANNEL = 'clock_bgmedia_channel';
const mediaDB = BackgroundMedia.store('ClockMediaDB', 'media', 'Database not initialized');

const initMediaDB = () => mediaDB.open();
const saveMediaToDB = (id, data, name, type) => mediaDB.put({ id, data, name, type, timestamp: Date.now() });
const getMediaFromDB = (id) => mediaDB.get(id);
const deleteMediaFromDB = (id) => mediaDB.remove(id);
const sendMediaToDisplayPage = (data, type) => BackgroundMedia.post(MEDIA_CHANNEL, data, type);

function setMediaSwitch(on) {
  byId('bgMediaSwitch').classList.toggle('on', on);
  byId('bgMediaArea').classList.toggle('hidden', !on);
}

function showMediaText(text) {
  byId('bgMediaPreview').textContent = text;
}

function showMedia(data, type) {
  BackgroundMedia.preview(byId('bgMediaPreview'), data, type, true);
}

function showStoredName() {
  const name = stored('clockBgMediaName');
  showMediaText(name ? '已选择: ' + name : '暂无背景媒体');
}

function toggleBgMedia() {
  const on = !byId('bgMediaSwitch').classList.contains('on');
  store('clockUseBgMedia', on ? 'true' : 'false');
  setMediaSwitch(on);
}

async function handleBgMediaSelect(event) {
  const chosen = await BackgroundMedia.readChosen(event.target, { sizeFirst: true, tooLarge: '文件大小不能超过 80MB' });
  if (!chosen) return;
  const { file, type, data } = chosen;
  showMediaText('保存中...');
  try {
    // One put replaces the old record: a save that fails leaves the old background.
    await saveMediaToDB(MEDIA_ID, data, file.name, type);
  } catch (error) {
    console.error('保存背景媒体失败:', error);
    alert('保存失败，请重试');
    showStoredName();
    return;
  }
  store('clockBgMediaName', file.name);
  store('clockBgMediaType', type);
  showMedia(data, type);
  sendMediaToDisplayPage(data, type);
}

async function loadSavedBgMedia() {
  if (stored('clockUseBgMedia') !== 'true') return;
  setMediaSwitch(true);
  try {
    const record = await getMediaFromDB(MEDIA_ID);
    if (record && record.data) showMedia(record.data, record.type);
    else showStoredName();
  } catch (error) {
    console.error('加载背景媒体失败:', error);
    showStoredName();
  }
}

export function initBackground() {
  return initMediaDB()
    .then(loadSavedBgMedia)
    .catch((error) => console.error('初始化媒体数据库失败:', error));
}

export function resetBackground() {
  setMediaSwitch(false);
  showMediaText('暂无背景媒体');
  deleteMediaFromDB(MEDIA_ID).catch((error) => console.error('清除背景媒体失败:', error));
}

export function wireBackgroundPanel() {
  byId('bgMediaSwitch').addEventListener('click', toggleBgMedia);
  byId('bgMediaChoose').addEventListener('click', () => byId('bgMediaInput').click());
  byId('bgMediaInput').addEventListener('change', handleBgMediaSelect);
}

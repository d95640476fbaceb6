// The video card: a link or BV id read, the video's cover, title and author, and the
// qualities it offers as the login allows them.
import * as commands from './commands.js';
import { showToast } from './notices.js';
import { PLACEHOLDER, coverImage } from './covers.js';
import { isLoggedIn } from './login-state.js';

const { isDesktop } = VelmoraPage;
const { failureText, setBusy, setIdle, delay } = ToolPage;

const QUALITIES = [
  { code: 127, label: '8K 超高清', login: true },
  { code: 126, label: '杜比视界', login: true },
  { code: 125, label: 'HDR 真彩', login: true },
  { code: 120, label: '4K 超清', login: true },
  { code: 116, label: '1080P60 高帧率', login: true },
  { code: 112, label: '1080P+ 高码率', login: true },
  { code: 80, label: '1080P 高清', login: true },
  { code: 74, label: '720P60 高帧率', login: true },
  { code: 64, label: '720P 高清', login: false },
  { code: 32, label: '480P 清晰', login: false },
  { code: 16, label: '360P 流畅', login: false },
  { code: 6, label: '240P 极速', login: false },
];

const videoInput = document.getElementById('videoInput');
const parseBtn = document.getElementById('parseBtn');
const videoCard = document.getElementById('videoCard');
const videoCover = document.getElementById('videoCover');
const qualitySelect = document.getElementById('qualitySelect');
let currentVideo = null;
let parsing = false;
let coverUrl = null;

// The video the card shows, null while none is.
export const shownVideo = () => currentVideo;

// The chosen quality { code, label }, or null.
export function chosenQuality() {
  const value = qualitySelect.value;
  if (!value) return null;
  return { code: Number(value), label: qualitySelect.options[qualitySelect.selectedIndex].text };
}

// Chooses the quality of this code; false when the card offers none such.
export function chooseQuality(code) {
  qualitySelect.value = code;
  return qualitySelect.value === code;
}

function setCoverBytes(bytes) {
  if (coverUrl) URL.revokeObjectURL(coverUrl);
  coverUrl = URL.createObjectURL(new Blob([new Uint8Array(bytes)], { type: 'image/jpeg' }));
  coverImage(videoCover, coverUrl);
}

function resetQualities() {
  qualitySelect.replaceChildren(new Option('选择清晰度...', ''));
}

function fillQualities(video) {
  resetQualities();
  const offered = new Set((video.qualities || []).map((q) => Number(q.value)));
  for (const row of QUALITIES) {
    let label = row.label;
    let disabled = false;
    if (!offered.has(row.code)) {
      label += ' (不支持)';
      disabled = true;
    } else if (row.login && !isLoggedIn()) {
      label += ' (需登录)';
      disabled = true;
    }
    const option = new Option(label, String(row.code));
    option.disabled = disabled;
    qualitySelect.appendChild(option);
  }
}

// The cover comes after the card: the parse is done once the card shows.
async function loadCover(video) {
  videoCover.src = PLACEHOLDER;
  try {
    const bytes = await commands.imageBytes(video.cover);
    if (currentVideo === video) setCoverBytes(bytes);
  } catch (error) {
    console.error('加载封面失败:', error);
    if (currentVideo === video) videoCover.src = PLACEHOLDER;
  }
}

function showVideo(video) {
  document.getElementById('videoTitle').textContent = String(video.title ?? '');
  document.getElementById('videoAuthor').textContent = String(video.author ?? '');
  document.getElementById('videoDuration').textContent = String(video.duration ?? '');
  fillQualities(video);
  videoCard.hidden = false;
  if (isDesktop) loadCover(video);
  else coverImage(videoCover, video.cover);
}

// Web mode shows this video for any id.
function sampleVideo(bvid) {
  return {
    bvid,
    title: '示例视频标题',
    cover: PLACEHOLDER,
    author: '示例UP主',
    duration: '10:23',
    qualities: [
      { value: 80, label: '1080P 高清', need_login: true },
      { value: 64, label: '720P 高清', need_login: false },
      { value: 32, label: '480P 清晰', need_login: false },
    ],
  };
}

export async function parseVideo() {
  if (parsing) return;
  const text = videoInput.value.trim();
  if (!text) {
    showToast('请输入视频链接', 'warning');
    return;
  }
  const match = text.match(/BV[0-9a-zA-Z]{10}/);
  if (!match) {
    showToast('无法识别的链接格式', 'error');
    return;
  }
  const bvid = match[0];
  currentVideo = null;
  videoCard.hidden = true;
  resetQualities();
  parsing = true;
  setBusy(parseBtn, '解析中...');
  try {
    let video;
    if (isDesktop) {
      video = await commands.parseVideo(bvid);
    } else {
      await delay(1000);
      video = sampleVideo(bvid);
    }
    currentVideo = video;
    showVideo(video);
  } catch (error) {
    console.error('解析视频失败:', error);
    // an answer the card could not show leaves no half video behind
    currentVideo = null;
    videoCard.hidden = true;
    showToast(failureText('解析失败: ', error), 'error');
  } finally {
    parsing = false;
    setIdle(parseBtn, '解析视频');
  }
}

// Puts text into the link field and reads it.
export function parseLink(text) {
  videoInput.value = text;
  return parseVideo();
}

parseBtn.addEventListener('click', parseVideo);
videoInput.addEventListener('keydown', (event) => {
  if (event.key === 'Enter') parseVideo();
});

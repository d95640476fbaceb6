// The video card: a link read by the tool, the formats it offers, and the download started
// in the one chosen.
import * as commands from './commands.js';
import { showToast } from './notices.js';
import { isToolReady } from './tool-status.js';
import { refreshTasks } from './task-list.js';

const { el, failureText, setBusy, setIdle } = ToolPage;
const urlInput = document.getElementById('urlInput');
const parseBtn = document.getElementById('parseBtn');
const videoCard = document.getElementById('videoCard');
const formatList = document.getElementById('formatList');
const startBtn = document.getElementById('startBtn');
let currentVideo = null;
let chosenFormat = 'best';
let lastTaskId = 0;

// The featured feed of the Douyin site shows a video in a layer over the feed; the tool
// reads the video's own page instead.
function rewriteAddress(text) {
  let url;
  try {
    url = new URL(text);
  } catch {
    return text;
  }
  const host = url.hostname.toLowerCase();
  const onSite = host === 'douyin.com' || host.endsWith('.douyin.com');
  const feed = url.pathname === '/jingxuan' || url.pathname.startsWith('/jingxuan/');
  const id = url.searchParams.get('modal_id');
  if (!/^https?:$/.test(url.protocol) || !onSite || !feed || !id || !/^\d+$/.test(id)) return text;
  return 'https://www.douyin.com/video/' + id;
}

async function parseVideo() {
  if (!isToolReady()) {
    showToast('请先安装 yt-dlp', 'error');
    return;
  }
  const text = urlInput.value.trim();
  if (!text) {
    showToast('请输入视频链接', 'error');
    return;
  }
  setBusy(parseBtn, '解析中...');
  try {
    const video = await commands.parseVideo(rewriteAddress(text));
    currentVideo = video;
    showVideo(video);
    showToast('视频解析成功', 'success');
  } catch (error) {
    console.error('解析视频失败:', error);
    showToast(failureText('解析失败: ', error), 'error');
  } finally {
    setIdle(parseBtn, '解析视频');
  }
}

function chooseFormat(button, formatId) {
  chosenFormat = formatId;
  formatList.querySelectorAll('.format-option').forEach((b) => b.classList.toggle('active', b === button));
}

function showVideo(video) {
  document.getElementById('videoTitle').textContent = String(video.title ?? '');
  document.getElementById('videoPlatform').textContent = String(video.platform ?? '');
  document.getElementById('videoDuration').textContent = video.duration ? '时长: ' + video.duration : '';
  const thumb = document.getElementById('videoThumb');
  thumb.hidden = !video.thumbnail;
  if (video.thumbnail) thumb.src = String(video.thumbnail);
  else thumb.removeAttribute('src');
  const buttons = (video.qualities || []).map((format) => {
    const button = el('button', 'format-option', format.label);
    button.addEventListener('click', () => chooseFormat(button, format.format_id));
    return button;
  });
  formatList.replaceChildren(...buttons);
  if (buttons.length) chooseFormat(buttons[0], video.qualities[0].format_id);
  videoCard.hidden = false;
}

// "task_" and the milliseconds since 1970; never the same id twice within a page.
function nextTaskId() {
  const id = Math.max(Date.now(), lastTaskId + 1);
  lastTaskId = id;
  return 'task_' + id;
}

async function startDownload() {
  const video = currentVideo;
  if (!video || startBtn.disabled) return;
  setBusy(startBtn, '准备下载...');
  try {
    await commands.startDownload(nextTaskId(), video, chosenFormat);
    showToast('下载任务已创建', 'success');
    urlInput.value = '';
    videoCard.hidden = true;
    currentVideo = null;
    refreshTasks();
  } catch (error) {
    console.error('创建下载任务失败:', error);
    showToast(failureText('创建下载任务失败: ', error), 'error');
  } finally {
    setIdle(startBtn, '开始下载');
  }
}

parseBtn.addEventListener('click', parseVideo);
startBtn.addEventListener('click', startDownload);

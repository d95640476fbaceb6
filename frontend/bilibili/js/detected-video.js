// The video detected in the browser window, by the detect button or by the window's own
// report, and its sync to the wallpaper.
import * as commands from './commands.js';
import { state } from './state.js';
import { renderMode } from './mode.js';
import { covered } from './loading-cover.js';

const { isDesktop } = VelmoraPage;
const { toast, DESKTOP_NOTICE } = BiliPage;

function showDetected(url, bvid) {
  state.detected = { url, bvid };
  document.getElementById('detectedUrl').textContent = url;
  document.getElementById('detectedCard').classList.remove('hidden');
  renderMode();
  toast.show('检测到视频页面，点击"同步到壁纸"应用', 'video');
}

export function hideDetected() {
  state.detected = null;
  document.getElementById('detectedUrl').textContent = '';
  document.getElementById('detectedCard').classList.add('hidden');
  renderMode();
}

async function detectVideo() {
  if (!isDesktop) {
    toast.show(DESKTOP_NOTICE);
    return;
  }
  if (!state.browserOpen) {
    toast.show('请先打开哔哩哔哩视频选择界面');
    return;
  }
  const failure = (error) => (error ? String(error) : '未检测到视频页面');
  await covered('正在检测视频...', 500, failure, async () => {
    const answer = await commands.detectVideo();
    if (Array.isArray(answer) && answer.length === 2 && answer[0] && answer[1]) {
      showDetected(String(answer[0]), String(answer[1]));
      toast.show('检测到视频页面！', 'video');
    }
  });
}

async function syncVideo() {
  if (!state.detected) {
    toast.show('请先选择视频');
    return;
  }
  if (!isDesktop) {
    toast.show(DESKTOP_NOTICE);
    return;
  }
  const { bvid } = state.detected;
  await covered('正在同步到壁纸...', 500, '同步失败，请重试', async () => {
    await commands.syncToWallpaper(bvid, state.mode === 'interactive' ? 'interactive' : 'normal');
    toast.show('视频已同步到壁纸！', 'success');
    hideDetected();
  });
}

export async function listenForVideos() {
  try {
    await commands.onVideoDetected((event) => {
      const video = event.payload;
      if (video && video.url && video.bvid) showDetected(String(video.url), String(video.bvid));
    });
  } catch (error) {
    console.error('监听视频检测失败:', error);
  }
}

document.getElementById('detectBtn').addEventListener('click', detectVideo);
document.getElementById('syncBtn').addEventListener('click', syncVideo);

/* global FramePace */
// The generic downloader: the download tool made ready, a video's link read by it, and the
// download tasks it runs.
import { checkTool, onToolProgress } from './js/tool-status.js';
import { refreshOnProgress, refreshTasks } from './js/task-list.js';
import { showToast } from './js/notices.js';
import './js/video-card.js';

const { isDesktop, listen } = VelmoraPage;

// Drawn without a GPU, a bar gliding to each new figure of a running download would have the
// window drawn on every displayed frame for as long as the download lasts: the bars move in
// steps, a few a second.
const SOFTWARE_STEPS = 10;
if (FramePace.drawnInSoftware()) FramePace.pace(document.getElementById('taskList'), SOFTWARE_STEPS);

async function subscribe(event, handler) {
  try {
    await listen(event, (e) => handler(e.payload));
  } catch (error) {
    console.error('监听事件失败:', event, error);
  }
}

if (isDesktop) {
  subscribe('ytdlp-download-progress', onToolProgress);
  subscribe('generic-download-progress', () => refreshOnProgress());
  subscribe('generic-download-completed', () => {
    refreshTasks();
    showToast('下载完成！', 'success');
  });
}

document.getElementById('refreshBtn').addEventListener('click', () => refreshTasks());
document.getElementById('backBtn').addEventListener('click', () => {
  if (isDesktop) VelmoraPage.postBack({ action: 'goBack' });
  else location.href = '../control/index.html';
});

checkTool();
refreshTasks();
if (isDesktop) setInterval(refreshTasks, 2000);

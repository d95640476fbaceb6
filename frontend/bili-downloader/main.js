// The video-site downloader: a video read from its link, queued in a quality, followed into
// the library of downloaded videos; the login its better qualities need.
import './js/login-chooser.js';
import { checkLogin } from './js/login-state.js';
import { renderQueue, pollTasks } from './js/queue.js';
import { loadLibrary } from './js/library.js';
import { handOver } from './js/hand-over.js';

const { isDesktop } = VelmoraPage;

document.getElementById('searchBtn').addEventListener('click', () => {
  location.href = '../bili-search/index.html';
});
document.getElementById('backBtn').addEventListener('click', () => {
  if (isDesktop) VelmoraPage.postBack('goBack');
  else location.href = '../control/index.html';
});

// A module runs once the markup is parsed.
async function start() {
  await checkLogin();
  renderQueue();
  await loadLibrary();
  if (isDesktop) setInterval(pollTasks, 500);
  await handOver();
}
start();

// The sync page: a platform's browser window opened from here, the video watched in it
// detected and sent to the wallpaper, the wallpaper's mode switched.
import { buildPlatformList, renderPlatform } from './js/platform-picker.js';
import { renderMode } from './js/mode.js';
import { listenForVideos } from './js/detected-video.js';
import { watchBrowser } from './js/browser-window.js';
import { restore } from './js/feature.js';

const { isDesktop } = VelmoraPage;
const { theme, goBack } = BiliPage;

document.getElementById('backBtn').addEventListener('click', goBack);

// A module runs once the markup is parsed.
async function start() {
  buildPlatformList();
  renderPlatform();
  renderMode();
  const config = await theme.initTheme();
  if (!isDesktop) return;
  restore(config);
  await listenForVideos();
  watchBrowser();
}
start();

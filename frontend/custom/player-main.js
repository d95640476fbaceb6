/* global VelmoraParser, WallpaperCache, CustomKinds, FramePace */
// The custom wallpaper player: the kept wallpaper the address names (?source=cache&key=…)
// drawn at full size, or a word why there is none.
import { showEmptyState, hideEmptyState, showLoading } from './js/player/states.js';
import { clearCanvas, renderWallpaper } from './js/player/wallpaper.js';

async function loadCacheWallpaper(key) {
  try {
    return await WallpaperCache.loadCacheWallpaper(key);
  } catch (error) {
    return undefined;
  }
}

async function start() {
  const query = new URLSearchParams(location.search);
  const key = query.get('key');
  if (query.get('source') !== 'cache' || !key) {
    showLoading(false);
    showEmptyState('请从自定义壁纸页面选择壁纸');
    return;
  }
  showLoading(true);
  const record = await loadCacheWallpaper(key);
  if (record && record.buffer) {
    try {
      renderWallpaper(VelmoraParser.parse(record.buffer));
      hideEmptyState();
    } catch (error) {
      clearCanvas();
      showEmptyState('加载壁纸失败: ' + PageErrors.shown(error, '壁纸文件已损坏，无法读取'));
    }
  } else {
    showEmptyState('没有找到缓存的壁纸');
  }
  showLoading(false);
}

// Steps a second of the eased bars and rows where every drawing of the window is costly.
const SOFTWARE_STEPS = 10;

CustomKinds.swallowDeveloperKeys();
if (FramePace.drawnInSoftware()) FramePace.pace(document.getElementById('canvas'), SOFTWARE_STEPS);
// A module runs once the markup is parsed.
start();

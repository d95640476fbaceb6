/* global VelmoraParser, WallpaperCache */
// Opening a kept wallpaper for editing: its name (the file's own, else the one it is kept
// under), canvas colour, background media and every component rebuilt.
import { canvasColor, updateCanvasBg } from './canvas.js';
import { restoreBgMediaFromData } from './background-media.js';
import { restoreComponent } from './placing.js';
import { setProjectName } from './project.js';
import { showToast } from './notices.js';

function loadWallpaperToEditor(parsed, keptName) {
  const meta = parsed.metadata;
  const name = meta.projectName || keptName;
  if (name) setProjectName(name);
  const bg = meta.background;
  if (bg.color) {
    canvasColor.value = bg.color;
    updateCanvasBg();
  }
  if (bg.hasMedia && bg.mediaPath) {
    const kind = bg.mediaType || (/\.(mp4|webm|ogg)$/i.test(bg.mediaPath) ? 'video' : 'image');
    restoreBgMediaFromData(bg.mediaPath, bg.fileName || 'background', kind);
  }
  for (const c of meta.components) restoreComponent(c);
  return name;
}

export async function loadCacheForEdit(key) {
  try {
    const record = await WallpaperCache.loadCacheWallpaper(key);
    if (!record || !record.buffer) {
      alert('找不到要编辑的项目');
      return;
    }
    const name = loadWallpaperToEditor(VelmoraParser.parse(record.buffer), record.projectName);
    showToast('已加载项目：' + (name || '未命名'));
  } catch (error) {
    alert('加载项目失败: ' + PageErrors.shown(error, '项目文件已损坏，无法读取'));
  }
}

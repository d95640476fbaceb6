/* global VelmoraFormat, WallpaperCache, CloudWallpapers, CustomPages */
// Every way out of the editor: the cache (a new record, or over the one being edited), the
// exported file, the cloud upload, and save-and-exit.
import { bgMediaToggle } from './canvas.js';
import { buildFile } from './wallpaper-record.js';
import { currentName, currentEditKey, ensureName } from './project.js';
import { showToast } from './notices.js';

const { isDesktop } = VelmoraPage;
const { shown, pageOnly } = PageErrors;
const { fileDialogPath, rememberFileFolder } = CustomPages;

async function doSaveToCache() {
  const buffer = await buildFile();
  const record = { buffer, savedAt: new Date().toISOString(), hasMedia: bgMediaToggle.checked, projectName: currentName() };
  const editKey = currentEditKey();
  if (editKey) {
    await WallpaperCache.putCacheWallpaper(editKey, record);
    showToast('项目已更新');
  } else {
    await WallpaperCache.addCacheWallpaper(record);
    showToast('已保存到缓存');
  }
}

// True when the wallpaper was kept.
export async function saveToCache() {
  if (!(await ensureName())) return false;
  try {
    await doSaveToCache();
    return true;
  } catch (error) {
    alert('保存失败: ' + shown(error, '无法写入壁纸缓存'));
    return false;
  }
}

function downloadFile(bytes, name) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

// In the program the file goes where the save dialog says, and success is reported only
// once it is written; the dialog starts in the folder of the last export or import. In a
// browser the file is offered as a download.
async function doExportWallpaper(bytes) {
  const fileName = VelmoraFormat.exportFileName(currentName());
  if (isDesktop) {
    try {
      const path = await window.__VELMORA__.dialog.save({ filters: [{ name: 'Velmora 壁纸文件', extensions: ['velmora'] }], defaultPath: fileDialogPath(fileName) });
      if (!path) return;
      await window.__VELMORA__.fs.writeFile(path, bytes);
      rememberFileFolder(path);
      showToast('壁纸导出成功！');
    } catch (error) {
      alert('导出失败: ' + pageOnly(error, '无法写入所选文件'));
    }
    return;
  }
  downloadFile(bytes, fileName);
  showToast('壁纸导出成功！');
}

export async function exportWallpaper() {
  if (!(await ensureName())) return;
  let bytes;
  try {
    bytes = await buildFile();
  } catch (error) {
    alert('导出失败: ' + shown(error, '无法生成壁纸文件'));
    return;
  }
  await doExportWallpaper(bytes);
}

async function doSaveToCloud() {
  showToast('正在保存到云端...');
  try {
    const answer = await CloudWallpapers.upload(currentName(), await buildFile());
    if (answer && answer.success) showToast('保存到云端成功！');
    else alert('保存失败: ' + ((answer && answer.message) || '未知错误'));
  } catch (error) {
    alert('保存到云端失败: ' + shown(error, '云端服务没有正常回应'));
  }
}

export async function saveToCloud() {
  if (!(await CloudWallpapers.ensureSignedIn('无法连接到服务器，请检查网络'))) return;
  if (!(await ensureName())) return;
  await doSaveToCloud();
}

export async function saveAndExit() {
  if (await saveToCache()) window.goBack();
}

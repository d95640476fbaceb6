/* global VelmoraParser, WallpaperCache, CustomPages */
// Importing a wallpaper file from disk: the dialog that offers disk or cloud, the file input,
// and the new record an imported file becomes.
import { projectNameOf } from './texts.js';
import { refreshCacheList } from './cards.js';

const { openModal, closeModal } = CustomPages;
const importDialog = document.getElementById('importDialog');
const importInput = document.getElementById('importInput');

export function showImportOptionsDialog() {
  openModal(importDialog);
}

export function closeImportOptionsDialog() {
  closeModal(importDialog);
}

export function chooseLocalFile() {
  closeModal(importDialog);
  importInput.click();
}

// A new record for an imported file; the list is shown again.
export async function keepImported(bytes, parsed, name) {
  await WallpaperCache.addCacheWallpaper({
    buffer: bytes,
    savedAt: new Date().toISOString(),
    hasMedia: parsed.metadata.background.hasMedia === true,
    projectName: name,
  });
  await refreshCacheList();
  alert('「' + name + '」导入成功！');
}

async function handleImportFile() {
  const file = importInput.files && importInput.files[0];
  if (!file) return;
  try {
    if (!file.name.endsWith('.velmora')) {
      alert('请选择 .velmora 格式的文件');
      return;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    const parsed = VelmoraParser.parse(bytes);
    await keepImported(bytes, parsed, projectNameOf(file.name));
  } catch (error) {
    alert('导入失败: ' + PageErrors.shown(error, '文件已损坏，无法读取'));
  } finally {
    importInput.value = '';
  }
}

export function wireImport() {
  importInput.addEventListener('change', handleImportFile);
}

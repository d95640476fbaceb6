/* global VelmoraParser, WallpaperCache, CustomPages */
// Importing a wallpaper file from disk: the dialog that offers disk or cloud, the chooser (the
// program's open dialog, starting in the folder of the last export or import; in a browser the
// file input), and the new record an imported file becomes.
import { projectNameOf } from './texts.js';
import { refreshCacheList } from './cards.js';

const { openModal, closeModal, fileDialogPath, rememberFileFolder } = CustomPages;
const { isDesktop } = VelmoraPage;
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
  if (isDesktop) importInProgram();
  else importInput.click();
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

// The file of that name, its bytes read by `read`, kept as a new record.
async function importFile(name, read) {
  if (!name.endsWith('.velmora')) {
    alert('请选择 .velmora 格式的文件');
    return;
  }
  let bytes;
  try {
    bytes = await read();
  } catch (error) {
    alert('导入失败: ' + PageErrors.pageOnly(error, '无法读取所选文件'));
    return;
  }
  try {
    const parsed = VelmoraParser.parse(bytes);
    await keepImported(bytes, parsed, projectNameOf(name));
  } catch (error) {
    alert('导入失败: ' + PageErrors.shown(error, '文件已损坏，无法读取'));
  }
}

async function importInProgram() {
  let path;
  try {
    path = await window.__VELMORA__.dialog.open({ multiple: false, filters: [{ name: 'Velmora 壁纸文件', extensions: ['velmora'] }], defaultPath: fileDialogPath() });
  } catch (error) {
    alert('导入失败: ' + PageErrors.pageOnly(error, '无法打开文件选择窗口'));
    return;
  }
  if (Array.isArray(path)) path = path[0];
  if (!path) return;
  await importFile(path.replace(/^.*[\\/]/, ''), async () => {
    const bytes = await window.__VELMORA__.fs.readFile(path);
    rememberFileFolder(path);
    return bytes;
  });
}

async function handleImportFile() {
  const file = importInput.files && importInput.files[0];
  if (!file) return;
  try {
    await importFile(file.name, async () => new Uint8Array(await file.arrayBuffer()));
  } finally {
    importInput.value = '';
  }
}

export function wireImport() {
  importInput.addEventListener('change', handleImportFile);
}

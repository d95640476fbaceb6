/* global VelmoraFormat, CustomKinds */
// Media: a picture or a video in the box, or the placeholder.
import { later } from '../timers.js';
import { group, button } from '../controls.js';
import { selectedComponent, showSelection } from '../selection.js';
import { chooseInProgram, pickerTypes, pickWithInput } from '../file-picking.js';

const { el } = CustomKinds;
const { isDesktop } = VelmoraPage;

function mediaPlaceholder(comp, text) {
  CustomKinds.mediaPlaceholder(comp.content, text);
}

function showMediaIn(comp, onError) {
  comp.content.textContent = '';
  CustomKinds.playMedia(comp.content, comp.settings.mediaType === 'video' ? 'video' : 'image', comp.previewUrl, onError);
}

function typeOfExtension(name) {
  const ext = String(name).split('.').pop().toLowerCase();
  if (VelmoraFormat.IMAGE_EXTENSIONS.includes(ext)) return 'image/' + (ext === 'jpg' ? 'jpeg' : ext);
  if (VelmoraFormat.VIDEO_EXTENSIONS.includes(ext)) return 'video/' + (ext === 'mkv' ? 'x-matroska' : ext);
  return '';
}

export function processMediaFile(comp, file, path) {
  const type = file.type || '';
  if (!type.startsWith('image/') && !type.startsWith('video/')) {
    alert('请选择图片或视频文件');
    return;
  }
  const s = comp.settings;
  if (comp.previewUrl && comp.previewUrl.startsWith('blob:')) URL.revokeObjectURL(comp.previewUrl);
  s.mediaType = type.startsWith('image/') ? 'image' : 'video';
  s.mediaPath = path || file.path || file.name;
  s.fileName = file.name;
  comp.previewUrl = isDesktop && path ? VelmoraPage.convertFileSrc(path) : URL.createObjectURL(file);
  showMediaIn(comp, () => mediaPlaceholder(comp, s.fileName));
  if (selectedComponent() === comp) showSelection();
}

// A local file chosen in the program's dialog is not read: its kind comes from its name.
async function browseMediaFile(comp) {
  if (isDesktop) {
    try {
      const path = await chooseInProgram('媒体文件');
      if (!path) return;
      const name = VelmoraFormat.fileNameOf(path);
      processMediaFile(comp, { name, type: typeOfExtension(name) }, path);
    } catch (error) {
      alert('选择文件失败: ' + PageErrors.pageOnly(error, '无法读取所选文件'));
    }
    return;
  }
  const fallback = () => pickWithInput(document.getElementById('mediaFileInput'), (file) => processMediaFile(comp, file, null));
  if (typeof window.showOpenFilePicker !== 'function') {
    fallback();
    return;
  }
  try {
    const [handle] = await window.showOpenFilePicker({ multiple: false, types: pickerTypes('媒体文件') });
    processMediaFile(comp, await handle.getFile(), null);
  } catch (error) {
    if (error && error.name === 'AbortError') return;
    fallback();
  }
}

function restoreMediaComponent(comp) {
  const s = comp.settings;
  mediaPlaceholder(comp, s.fileName || '未选择媒体文件');
  if (!s.mediaPath) return;
  later(comp, 100, () => {
    comp.previewUrl = CustomKinds.mediaAddress(s.mediaPath);
    showMediaIn(comp, () => mediaPlaceholder(comp, s.fileName || '未选择媒体文件'));
  });
}

export const media = {
  defaults: () => ({ mediaType: '', mediaPath: '', fileName: '' }),
  fromRecord: (c) => ({ mediaType: c.mediaType, mediaPath: c.mediaPath, fileName: c.fileName }),
  build(comp, restored) {
    comp.content.classList.add('media');
    if (restored) restoreMediaComponent(comp);
    else mediaPlaceholder(comp, '点击选择媒体文件');
  },
  settings(comp) {
    const s = comp.settings;
    const type = s.mediaType === 'image' ? '图片' : s.mediaType === 'video' ? '视频' : '未设置';
    const shownPath = s.mediaPath ? VelmoraFormat.fileNameOf(s.mediaPath) : comp.previewUrl ? '网络资源' : '未选择';
    return [
      group('媒体类型', el('span', 'prop-value media-type', type)),
      group('文件路径', el('span', 'prop-value media-path', shownPath)),
      group(null, button('浏览选择文件', () => browseMediaFile(comp), 'small-btn wide-btn')),
    ];
  },
  record: (comp) => ({ mediaType: comp.settings.mediaType, mediaPath: comp.settings.mediaPath, fileName: comp.settings.fileName }),
};

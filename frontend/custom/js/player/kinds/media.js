/* global CustomKinds */
// Media: the picture or video from its local path, or the placeholder with its name.
function mediaPlaceholder(content, c) {
  CustomKinds.mediaPlaceholder(content, c.fileName || '未找到媒体文件');
}

export function showMedia(content, c) {
  content.classList.add('media');
  if (!c.mediaPath || (c.mediaType !== 'image' && c.mediaType !== 'video')) {
    mediaPlaceholder(content, c);
    return;
  }
  const node = CustomKinds.playMedia(content, c.mediaType, CustomKinds.mediaAddress(c.mediaPath), () => mediaPlaceholder(content, c));
  if (c.mediaType === 'image') node.alt = '';
}

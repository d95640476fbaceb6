/* global VelmoraFormat, CustomKinds */
// The wallpaper's background media: a local picture or video by its path, or (older files)
// the media embedded in the file, shown from an object address until the next drawing.
const canvas = document.getElementById('canvas');
let mediaUrls = [];

function backgroundVideo(address) {
  const video = document.createElement('video');
  video.id = 'backgroundVideo';
  video.autoplay = true;
  video.loop = true;
  video.muted = true;
  video.playsInline = true;
  video.src = address;
  canvas.insertBefore(video, canvas.firstChild);
  video.play().catch(() => {});
}

export function loadBackgroundMediaV2(background) {
  const path = background.mediaPath || background.filePath;
  if (!path) return;
  const address = CustomKinds.mediaAddress(path);
  if (VelmoraFormat.kindOfPath(path) === 'video') backgroundVideo(address);
  else canvas.style.backgroundImage = CustomKinds.cssUrl(address);
}

export function loadEmbeddedBackground(bytes, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type: type || '' }));
  mediaUrls.push(url);
  if (String(type).startsWith('video/')) backgroundVideo(url);
  else canvas.style.backgroundImage = CustomKinds.cssUrl(url);
}

export function releaseBackgroundMedia() {
  for (const url of mediaUrls) URL.revokeObjectURL(url);
  mediaUrls = [];
}

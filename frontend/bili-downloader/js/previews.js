// The moving previews of the library's cards. A card's preview exists only while the card is
// on screen: off screen there is no video, so no decoder and no open file, and a library of a
// thousand videos runs the few in view.

const previews = new WeakMap(); // card -> { box, address, video }

function newVideo(address) {
  const video = document.createElement('video');
  video.muted = true;
  video.loop = true;
  video.autoplay = true;
  video.playsInline = true;
  video.setAttribute('muted', '');
  video.src = address;
  return video;
}

function show(preview) {
  if (!preview.video) preview.video = preview.box.appendChild(newVideo(preview.address));
}

function hide(preview) {
  const { video } = preview;
  if (!video) return;
  preview.video = null;
  video.pause();
  video.removeAttribute('src');
  // loading nothing gives the decoder and the file back at once, not at garbage collection
  video.load();
  video.remove();
}

const watcher = new IntersectionObserver((changes) => {
  for (const change of changes) {
    const preview = previews.get(change.target);
    if (preview) (change.isIntersecting ? show : hide)(preview);
  }
});

// While card is on screen, a muted, looping, inline video of address plays in box.
export function addPreview(card, box, address) {
  previews.set(card, { box, address, video: null });
  watcher.observe(card);
}

// The card leaves the library: its preview lets its file go.
export function dropPreview(card) {
  const preview = previews.get(card);
  if (!preview) return;
  watcher.unobserve(card);
  hide(preview);
  previews.delete(card);
}

// Covers: a video's picture, or a television in its place while there is none or it fails.

// A television: frame, screen, two antennae, a play button and a stand.
export const PLACEHOLDER =
  'data:image/svg+xml,' +
  encodeURIComponent(
    '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 320 180"><rect width="320" height="180" fill="#2D2D33"/>' +
      '<path d="M136 38l24 18 24-18" stroke="#FB7299" stroke-width="5" stroke-linecap="round" fill="none"/>' +
      '<rect x="104" y="56" width="112" height="76" rx="12" fill="none" stroke="#FB7299" stroke-width="6"/>' +
      '<rect x="114" y="66" width="92" height="56" rx="6" fill="#3A3A42"/>' +
      '<path d="M152 80v28l22-14z" fill="#FB7299"/>' +
      '<path d="M140 146h40M160 132v14" stroke="#FB7299" stroke-width="6" stroke-linecap="round"/></svg>',
  );

export function coverImage(img, address) {
  img.onerror = () => {
    img.onerror = null;
    img.src = PLACEHOLDER;
  };
  img.src = address ? String(address) : PLACEHOLDER;
}

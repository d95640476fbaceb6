/* global CustomKinds */
// The small line-drawn buttons of the cards and the cloud list.
export const PEN = 'M12 20h9 M16.5 3.5a2.1 2.1 0 0 1 3 3L7 19l-4 1 1-4z';
export const BIN = 'M3 6h18 M8 6V4h8v2 M19 6l-1 14H6L5 6';

export function iconButton(className, title, path) {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = className;
  button.title = title;
  button.appendChild(CustomKinds.lineIcon(path, 16, 2));
  return button;
}

// The canvas: its colour and the grid lines drawn over it while no background media is on.
export const canvas = document.getElementById('canvas');
export const canvasColor = document.getElementById('canvasColor');
export const bgMediaToggle = document.getElementById('bgMediaToggle');
const gridSizeSelect = document.getElementById('gridSize');
const gridOpacityInput = document.getElementById('gridOpacity');

export const pageColour = (dark) => (dark ? '#1A1A1D' : '#FFFFFF');

export function updateGridLines() {
  if (bgMediaToggle.checked) return;
  const size = parseInt(gridSizeSelect.value, 10) || 20;
  const alpha = (Number(gridOpacityInput.value) / 100) * 0.03;
  const line = `rgba(78, 205, 196, ${alpha})`;
  canvas.style.backgroundImage = `linear-gradient(${line} 1px, transparent 1px), linear-gradient(90deg, ${line} 1px, transparent 1px)`;
  canvas.style.backgroundSize = `${size}px ${size}px`;
}

export function updateCanvasBg() {
  if (bgMediaToggle.checked) return;
  canvas.style.backgroundColor = canvasColor.value;
}

export function wireCanvasSettings() {
  canvasColor.addEventListener('input', updateCanvasBg);
  gridSizeSelect.addEventListener('change', updateGridLines);
  gridOpacityInput.addEventListener('input', updateGridLines);
}

// The text formation: a text drawn white on black; its lit pixels become particles.
import { workCanvas, shuffleGroups } from './work-canvas.js';

const SIDE = 1024;

// The points ([x, y] pairs in world units, in random order) of a text at a size and font.
export function textPoints(text, size, font) {
  const ctx = workCanvas(SIDE, SIDE);
  ctx.fillStyle = '#000000';
  ctx.fillRect(0, 0, SIDE, SIDE);
  ctx.fillStyle = '#ffffff';
  ctx.font = `bold ${size}px ${font}`;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  // Greedy wrapping: a line with its trailing space stays within 90 % of the width; the
  // first word of a line is always taken.
  const lines = [];
  let line = '';
  for (const word of text.split(' ')) {
    const candidate = line + word + ' ';
    if (line !== '' && ctx.measureText(candidate).width > 0.9 * SIDE) {
      lines.push(line);
      line = word + ' ';
    } else {
      line = candidate;
    }
  }
  lines.push(line);
  const lineHeight = 1.1 * size;
  const top = SIDE / 2 - ((lines.length - 1) * lineHeight) / 2;
  lines.forEach((l, k) => ctx.fillText(l.trimEnd(), SIDE / 2, top + k * lineHeight));
  const data = ctx.getImageData(0, 0, SIDE, SIDE).data;
  const points = [];
  for (let y = 0; y < SIDE; y += 4) {
    for (let x = 0; x < SIDE; x += 4) {
      if (data[(y * SIDE + x) * 4] > 128) points.push((x / SIDE - 0.5) * 60, (1 - y / SIDE - 0.5) * 60);
    }
  }
  return shuffleGroups(points, 2);
}

export function createTextFormation(editor) {
  const { STATE, engine, stage } = editor;
  const input = document.getElementById('text-input');
  const sizeInput = document.getElementById('font-size');
  const fontSelect = document.getElementById('font-select');
  const animSelect = document.getElementById('text-anim');
  STATE.textCount = 0;

  function processText() {
    STATE.mode = 'text';
    editor.resetScene();
    const text = input.value.trim() === '' ? 'PARTICLES' : input.value;
    STATE.textAnim = animSelect.value;
    const points = textPoints(text, Number(sizeInput.value), fontSelect.value);
    const placed = Math.min(engine.count, points.length / 2);
    for (let i = 0; i < placed; i++) {
      const x = points[2 * i];
      const y = points[2 * i + 1];
      engine.setTarget(i, x, y, 0);
      engine.textOrigin[2 * i] = x;
      engine.textOrigin[2 * i + 1] = y;
      engine.setColorBytes(i, 0x00, 0xff, 0x88);
    }
    engine.park(placed);
    engine.colorsChanged();
    STATE.textCount = placed;
    STATE.textWidthWorld = 60;
    stage.facePicture(120);
  }

  sizeInput.addEventListener('input', () => {
    document.getElementById('font-size-label').textContent = sizeInput.value;
  });
  document.getElementById('btn-text').addEventListener('click', processText);
  return { processText };
}

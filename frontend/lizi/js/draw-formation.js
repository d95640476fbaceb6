// Drawings: the pad's picture becomes a flat formation in its colours, then scaled,
// turned and given depth from the pad's controls without sampling again.
import { workCanvas, shuffleGroups } from './work-canvas.js';

const WIDTH = 400;

// The lit pixels of a drawing as points ([x, y] in world units) and colours (RGB bytes),
// in random order.
function drawingPoints(source) {
  const height = Math.max(1, Math.round((WIDTH * source.height) / Math.max(1, source.width)));
  const ctx = workCanvas(WIDTH, height);
  ctx.clearRect(0, 0, WIDTH, height);
  ctx.drawImage(source, 0, 0, WIDTH, height);
  const data = ctx.getImageData(0, 0, WIDTH, height).data;
  const found = [];
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < WIDTH; x++) {
      const p = 4 * (y * WIDTH + x);
      if (data[p + 3] > 50 && (data[p] > 15 || data[p + 1] > 15 || data[p + 2] > 15)) {
        found.push((x / WIDTH - 0.5) * 60, (1 - y / height - 0.5) * 60 * (height / WIDTH), data[p], data[p + 1], data[p + 2]);
      }
    }
  }
  return shuffleGroups(found, 5);
}

// z of a particle of a drawing with depth (fill: most on the two faces).
function depthOf(depth, fill) {
  if (depth === 0) return 0;
  const half = depth / 2;
  if (fill) {
    const pick = Math.random();
    if (pick < 0.4) return half;
    if (pick < 0.8) return -half;
  }
  return Math.random() * depth - half;
}

export function createDrawFormation(editor) {
  const { STATE, engine, stage } = editor;
  const fill = document.getElementById('pad-fill');
  const depth = document.getElementById('pad-depth');
  const scale = document.getElementById('pad-scale');
  const rotate = document.getElementById('pad-rotate');
  let cache = [];

  function updateDrawLive() {
    const n = cache.length / 5;
    if (n === 0) return;
    const s = Number(scale.value);
    const angle = (Number(rotate.value) * Math.PI) / 180;
    const cos = Math.cos(angle);
    const sin = Math.sin(angle);
    const d = Number(depth.value);
    for (let i = 0; i < engine.count; i++) {
      const k = 5 * (i % n);
      const x = cache[k] * s;
      const y = cache[k + 1] * s;
      engine.setTarget(i, x * cos - y * sin + (Math.random() * 0.15 - 0.075), x * sin + y * cos + (Math.random() * 0.15 - 0.075), depthOf(d, fill.checked));
      engine.setColorBytes(i, cache[k + 2], cache[k + 3], cache[k + 4]);
    }
    engine.colorsChanged();
  }

  function processDraw() {
    const pad = window.DrawingPad;
    STATE.mode = 'draw';
    STATE.lastDraw = pad.canvas;
    editor.resetScene();
    const points = drawingPoints(pad.canvas);
    if (points.length === 0) {
      pad.close();
      return;
    }
    cache = points;
    updateDrawLive();
    stage.controls.autoRotate = false;
    stage.camera.position.set(0, 0, 80);
    pad.close();
  }

  const labels = [
    [depth, 'pad-depth-label', (v) => v],
    [scale, 'pad-scale-label', (v) => v + 'x'],
    [rotate, 'pad-rotate-label', (v) => v + '°'],
  ];
  for (const [input, labelId, format] of labels) {
    input.addEventListener('input', () => {
      document.getElementById(labelId).textContent = format(input.value);
    });
  }
  for (const input of [fill, depth, scale, rotate]) {
    input.addEventListener(input === fill ? 'change' : 'input', () => {
      if (STATE.mode === 'draw' && cache.length) updateDrawLive();
    });
  }
  document.getElementById('pad-apply').addEventListener('click', processDraw);

  return { processDraw, updateDrawLive };
}

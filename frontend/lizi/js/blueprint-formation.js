// Blueprints: the edges (or the filled areas) of an uploaded picture become a flat
// formation in the picture's colours.
import { workCanvas, readPicture, shuffleGroups } from './work-canvas.js';

const WIDTH = 512;
const MAX_POINTS = 15000;

// The candidates of a picture's RGBA pixels (width × height), strongest first, at most
// 15000: positions in world units ([x, y] pairs) and colours (RGB bytes). A pixel counts
// when its edge strength (Sobel on the grey image) or, in fill mode, its difference from
// the background exceeds max(10, 255 - threshold).
export function blueprintCandidates(pixels, width, height, threshold, fill, scale) {
  const grey = new Float32Array(width * height);
  let sum = 0;
  for (let i = 0; i < width * height; i++) {
    grey[i] = (pixels[4 * i] + pixels[4 * i + 1] + pixels[4 * i + 2]) / 3;
    sum += grey[i];
  }
  const dark = sum / (width * height) < 100;
  const limit = Math.max(10, 255 - threshold);
  const found = [];
  const g = (x, y) => grey[y * width + x];
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      let magnitude;
      if (fill) {
        magnitude = dark ? g(x, y) : 255 - g(x, y);
      } else {
        if (x === 0 || y === 0 || x === width - 1 || y === height - 1) continue;
        const gx = -g(x - 1, y - 1) + g(x + 1, y - 1) - 2 * g(x - 1, y) + 2 * g(x + 1, y) - g(x - 1, y + 1) + g(x + 1, y + 1);
        const gy = -g(x - 1, y - 1) - 2 * g(x, y - 1) - g(x + 1, y - 1) + g(x - 1, y + 1) + 2 * g(x, y + 1) + g(x + 1, y + 1);
        magnitude = Math.sqrt(gx * gx + gy * gy);
      }
      if (magnitude > limit) found.push({ magnitude, x, y });
    }
  }
  found.sort((a, b) => b.magnitude - a.magnitude);
  const kept = found.slice(0, MAX_POINTS);
  const positions = new Float32Array(2 * kept.length);
  const colors = new Uint8Array(3 * kept.length);
  kept.forEach((c, k) => {
    positions[2 * k] = (c.x / WIDTH - 0.5) * 120 * scale;
    positions[2 * k + 1] = (1 - c.y / height - 0.5) * 120 * (height / WIDTH) * scale;
    const p = 4 * (c.y * width + c.x);
    colors[3 * k] = pixels[p];
    colors[3 * k + 1] = pixels[p + 1];
    colors[3 * k + 2] = pixels[p + 2];
  });
  return { positions, colors, magnitudes: kept.map((c) => c.magnitude) };
}

export function createBlueprintFormation(editor) {
  const { STATE, engine, stage } = editor;
  const BP_STATE = { source: null, threshold: 100, scale: 1.0, fill: false };
  const input = document.getElementById('blueprint-input');
  const nameEl = document.getElementById('blueprint-name');

  function processBlueprint() {
    const picture = BP_STATE.source;
    if (!picture) return;
    STATE.mode = 'blueprint';
    editor.resetScene();
    const height = Math.max(1, Math.round((WIDTH * picture.naturalHeight) / picture.naturalWidth));
    const ctx = workCanvas(WIDTH, height);
    ctx.clearRect(0, 0, WIDTH, height);
    ctx.drawImage(picture, 0, 0, WIDTH, height);
    const pixels = ctx.getImageData(0, 0, WIDTH, height).data;
    const { positions, colors } = blueprintCandidates(pixels, WIDTH, height, BP_STATE.threshold, BP_STATE.fill, BP_STATE.scale);
    const n = positions.length / 2;
    if (n === 0) {
      console.log('No geometry detected.');
      return;
    }
    // Centred on the middle of the bounding box, in random order.
    let minX = Infinity;
    let maxX = -Infinity;
    let minY = Infinity;
    let maxY = -Infinity;
    for (let k = 0; k < n; k++) {
      minX = Math.min(minX, positions[2 * k]);
      maxX = Math.max(maxX, positions[2 * k]);
      minY = Math.min(minY, positions[2 * k + 1]);
      maxY = Math.max(maxY, positions[2 * k + 1]);
    }
    const order = shuffleGroups(Array.from({ length: n }, (_, k) => k), 1);
    for (let i = 0; i < engine.count; i++) {
      const k = order[i % n];
      engine.setTarget(i, positions[2 * k] - (minX + maxX) / 2, positions[2 * k + 1] - (minY + maxY) / 2, 0);
      engine.setColorBytes(i, colors[3 * k], colors[3 * k + 1], colors[3 * k + 2]);
    }
    engine.colorsChanged();
    stage.camera.position.set(0, 0, 100);
    stage.controls.target.set(0, 0, 0);
  }

  function rebuildIfShown() {
    if (STATE.mode === 'blueprint' && BP_STATE.source) processBlueprint();
  }

  function setting(id, key, read, labelId) {
    const el = document.getElementById(id);
    el.addEventListener(el.type === 'checkbox' ? 'change' : 'input', () => {
      BP_STATE[key] = read(el);
      if (labelId) document.getElementById(labelId).textContent = el.value;
      rebuildIfShown();
    });
  }
  setting('bp-threshold', 'threshold', (el) => Number(el.value), 'bp-threshold-label');
  setting('bp-scale', 'scale', (el) => Number(el.value), 'bp-scale-label');
  setting('bp-fill', 'fill', (el) => el.checked);

  function clearInput() {
    input.value = '';
    nameEl.textContent = '';
    BP_STATE.source = null;
  }

  input.addEventListener('change', async () => {
    const file = input.files && input.files[0];
    if (!file) return;
    nameEl.textContent = file.name;
    try {
      BP_STATE.source = await readPicture(file);
    } catch (error) {
      console.error('蓝图无法读取:', error);
      return;
    }
    processBlueprint();
  });
  document.getElementById('blueprint-clear').addEventListener('click', () => {
    const shown = STATE.mode === 'blueprint';
    clearInput();
    if (shown) editor.setShape('sphere');
  });

  return {
    BP_STATE,
    processBlueprint,
    leave(mode) {
      if (mode !== 'blueprint') clearInput();
    },
  };
}

// The drawing pad: pen and eraser strokes (mirrored and with a pulsing width on request),
// a history of at most 30 snapshots for undo and redo, and the pad's shortcuts. The
// editor turns the picture into a formation; the pad offers itself as window.DrawingPad.
(function () {
  'use strict';
  const HISTORY = 30;
  const overlay = document.getElementById('drawing-pad');
  const canvas = document.getElementById('pad-canvas');
  const ctx = canvas.getContext('2d');
  const guide = document.getElementById('pad-guide');
  const tools = {
    pen: document.getElementById('pad-pen'),
    eraser: document.getElementById('pad-eraser'),
    mirror: document.getElementById('pad-mirror'),
    pulse: document.getElementById('pad-pulse'),
  };
  const pad = { mode: 'pen', color: '#00ff88', mirror: false, pulse: false, drawing: false, last: null };
  const history = { shots: [], index: -1 };

  function store() {
    history.shots.length = history.index + 1;
    history.shots.push(canvas.toDataURL('image/png'));
    if (history.shots.length > HISTORY) history.shots.shift();
    history.index = history.shots.length - 1;
  }

  // Draws snapshot `index` on the emptied canvas; resolves once it stands.
  function show(index) {
    return new Promise((resolve) => {
      const image = new Image();
      image.onload = () => {
        ctx.globalCompositeOperation = 'source-over';
        ctx.clearRect(0, 0, canvas.width, canvas.height);
        ctx.drawImage(image, 0, 0);
        resolve();
      };
      image.onerror = () => resolve();
      image.src = history.shots[index];
    });
  }

  function undo() {
    if (history.index <= 0) return Promise.resolve(false);
    history.index--;
    return show(history.index).then(() => true);
  }

  function redo() {
    if (history.index >= history.shots.length - 1) return Promise.resolve(false);
    history.index++;
    return show(history.index).then(() => true);
  }

  function clear() {
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    store();
  }

  function at(event) {
    const r = canvas.getBoundingClientRect();
    return { x: event.clientX - r.left, y: event.clientY - r.top };
  }

  function segment(from, to) {
    ctx.beginPath();
    ctx.moveTo(from.x, from.y);
    ctx.lineTo(to.x, to.y);
    ctx.stroke();
  }

  canvas.addEventListener('pointerdown', (event) => {
    pad.drawing = true;
    pad.last = at(event);
    ctx.lineCap = 'round';
    ctx.lineJoin = 'round';
    if (pad.mode === 'pen') {
      ctx.globalCompositeOperation = 'source-over';
      ctx.strokeStyle = pad.color;
      ctx.lineWidth = 15;
    } else {
      ctx.globalCompositeOperation = 'destination-out';
      ctx.lineWidth = 30;
    }
    ctx.beginPath();
    ctx.moveTo(pad.last.x, pad.last.y);
  });

  canvas.addEventListener('pointermove', (event) => {
    if (!pad.drawing) return;
    const point = at(event);
    if (pad.pulse && pad.mode === 'pen') ctx.lineWidth = 15 + 10 * Math.sin(0.01 * Date.now());
    segment(pad.last, point);
    if (pad.mirror) segment({ x: canvas.width - pad.last.x, y: pad.last.y }, { x: canvas.width - point.x, y: point.y });
    pad.last = point;
  });

  function endStroke() {
    if (!pad.drawing) return;
    pad.drawing = false;
    store();
  }
  canvas.addEventListener('pointerup', endStroke);
  canvas.addEventListener('pointerleave', endStroke);

  function setMode(mode) {
    pad.mode = mode;
    tools.pen.classList.toggle('active', mode === 'pen');
    tools.eraser.classList.toggle('active', mode === 'eraser');
  }

  function open() {
    overlay.classList.add('show');
    // Sizing the canvas empties it; the current snapshot comes back.
    canvas.width = canvas.clientWidth;
    canvas.height = canvas.clientHeight;
    return history.index >= 0 ? show(history.index) : Promise.resolve();
  }

  function close() {
    overlay.classList.remove('show');
  }

  tools.pen.addEventListener('click', () => setMode('pen'));
  tools.eraser.addEventListener('click', () => setMode('eraser'));
  tools.mirror.addEventListener('click', () => {
    pad.mirror = !pad.mirror;
    tools.mirror.classList.toggle('active', pad.mirror);
    guide.classList.toggle('show', pad.mirror);
  });
  tools.pulse.addEventListener('click', () => {
    pad.pulse = !pad.pulse;
    tools.pulse.classList.toggle('active', pad.pulse);
  });
  document.getElementById('pad-undo').addEventListener('click', undo);
  document.getElementById('pad-redo').addEventListener('click', redo);
  document.getElementById('pad-clear').addEventListener('click', clear);
  document.getElementById('pad-close').addEventListener('click', close);
  document.getElementById('pad-color').addEventListener('input', (event) => {
    pad.color = event.target.value;
  });
  document.getElementById('btn-open-pad').addEventListener('click', open);

  window.addEventListener('keydown', (event) => {
    if (!overlay.classList.contains('show') || !(event.ctrlKey || event.metaKey)) return;
    const key = event.key.toLowerCase();
    if (key === 'z' && !event.shiftKey) {
      event.preventDefault();
      undo();
    } else if ((key === 'z' && event.shiftKey) || key === 'y') {
      event.preventDefault();
      redo();
    }
  });

  // The blank canvas is the first snapshot.
  window.addEventListener('load', () => setTimeout(store, 100));

  window.DrawingPad = {
    canvas,
    open,
    close,
    undo,
    redo,
    clear,
    history: () => ({ length: history.shots.length, index: history.index }),
  };
})();

// Moving a component by a press anywhere on its box; resizing it by its three handles. The
// document listeners belong to the component and go with it. A press on the bare canvas
// selects none.
import { canvas } from './canvas.js';
import { selectedComponent, selectComponent } from './selection.js';
import { showPosition, showSize } from './property-panel.js';
import { resized } from './kinds.js';

export function wireComponent(comp) {
  const { box } = comp;
  const signal = comp.listeners.signal;
  let action = null;
  box.addEventListener('mousedown', (e) => {
    if (e.button !== 0) return;
    e.stopPropagation();
    if (selectedComponent() !== comp) selectComponent(comp);
    const side = e.target.dataset && e.target.dataset.side;
    action = {
      side: e.target.classList.contains('resize-handle') ? side : null,
      x: e.clientX,
      y: e.clientY,
      left: parseFloat(box.style.left) || 0,
      top: parseFloat(box.style.top) || 0,
      width: box.offsetWidth,
      height: box.offsetHeight,
    };
    e.preventDefault();
  }, { signal });
  document.addEventListener('mousemove', (e) => {
    if (!action) return;
    const dx = e.clientX - action.x;
    const dy = e.clientY - action.y;
    if (!action.side) {
      box.style.left = action.left + dx + 'px';
      box.style.top = action.top + dy + 'px';
      if (selectedComponent() === comp) showPosition(comp);
      return;
    }
    if (action.side !== 'bottom') box.style.width = Math.max(100, action.width + dx) + 'px';
    if (action.side !== 'right') box.style.height = Math.max(60, action.height + dy) + 'px';
    resized(comp);
    if (selectedComponent() === comp) showSize(comp);
  }, { signal });
  document.addEventListener('mouseup', () => {
    action = null;
  }, { signal });
}

export function initCanvasInteraction() {
  canvas.addEventListener('mousedown', (e) => {
    if (e.target === canvas || e.target.classList.contains('video-indicator')) selectComponent(null);
  });
}

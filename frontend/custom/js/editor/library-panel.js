// Placing from the component library: an item dragged onto the bare canvas lands where it is
// dropped; a press without a drag introduces the kind.
import { canvas } from './canvas.js';
import { createComponent } from './placing.js';
import { hasIntroduction, showComponentModal } from './intro-dialog.js';

export function initDragAndDrop() {
  let drag = null;
  document.querySelectorAll('.library-item').forEach((item) => {
    item.addEventListener('mousedown', (e) => {
      if (e.button !== 0) return;
      e.preventDefault();
      const ghost = item.cloneNode(true);
      ghost.classList.add('drag-ghost');
      ghost.style.left = e.clientX - 50 + 'px';
      ghost.style.top = e.clientY - 50 + 'px';
      document.body.appendChild(ghost);
      drag = { kind: item.dataset.kind, x: e.clientX, y: e.clientY, moved: false, ghost };
    });
  });
  const overCanvas = (x, y) => {
    const r = canvas.getBoundingClientRect();
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
  };
  document.addEventListener('mousemove', (e) => {
    if (!drag) return;
    if (Math.abs(e.clientX - drag.x) > 5 || Math.abs(e.clientY - drag.y) > 5) drag.moved = true;
    drag.ghost.style.left = e.clientX - 50 + 'px';
    drag.ghost.style.top = e.clientY - 50 + 'px';
    const over = overCanvas(e.clientX, e.clientY) && !document.elementsFromPoint(e.clientX, e.clientY).some((n) => n.closest && n.closest('.panel'));
    drag.ghost.classList.toggle('over', over);
    drag.ghost.classList.toggle('outside', !over);
    canvas.classList.toggle('drop-target', over);
  });
  document.addEventListener('mouseup', (e) => {
    if (!drag) return;
    const { kind, moved, ghost } = drag;
    drag = null;
    ghost.remove();
    canvas.classList.remove('drop-target');
    if (!moved) {
      if (hasIntroduction(kind)) showComponentModal(kind);
      return;
    }
    const under = document.elementsFromPoint(e.clientX, e.clientY);
    const onCanvas = under[0] === canvas || (under.includes(canvas) && !under.some((n) => n.closest && (n.closest('.component') || n.closest('.panel'))));
    if (!overCanvas(e.clientX, e.clientY) || !onCanvas) return;
    const r = canvas.getBoundingClientRect();
    createComponent(kind, e.clientX - r.left, e.clientY - r.top);
  });
}

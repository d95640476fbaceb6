// The floating panels (library and properties): moved by their header, resized by their
// edges down to a minimum, collapsed to a 56 px button and opened again at their size.
const panelSizes = {};

function rememberSize(panel) {
  panelSizes[panel.id] = { width: panel.offsetWidth, height: panel.offsetHeight };
}

// The header's button says what a press does: "−" folds the panel, "+" opens it again.
function showToggle(panel, collapsed) {
  const toggle = panel.querySelector('.panel-toggle');
  toggle.textContent = collapsed ? '+' : '−';
  toggle.title = collapsed ? '展开' : '收起';
}

function togglePanel(panel) {
  if (panel.classList.contains('collapsed')) {
    const size = panelSizes[panel.id];
    panel.style.width = size.width + 'px';
    panel.style.height = size.height + 'px';
    showToggle(panel, false);
    requestAnimationFrame(() => panel.classList.remove('collapsed'));
    return;
  }
  rememberSize(panel);
  showToggle(panel, true);
  panel.classList.add('collapsed');
  setTimeout(() => {
    if (!panel.classList.contains('collapsed')) return;
    panel.style.width = '56px';
    panel.style.height = '56px';
  }, 350);
}

export function initFloatingPanels() {
  for (const panel of document.querySelectorAll('.panel')) {
    rememberSize(panel);
    const header = panel.querySelector('.panel-header');
    panel.querySelector('.panel-toggle').addEventListener('click', () => togglePanel(panel));
    let move = null;
    header.addEventListener('mousedown', (e) => {
      if (e.button !== 0 || e.target.closest('.panel-toggle')) return;
      e.preventDefault();
      const r = panel.getBoundingClientRect();
      move = { x: e.clientX, y: e.clientY, left: r.left, top: r.top, moved: false };
    });
    document.addEventListener('mousemove', (e) => {
      if (!move) return;
      const dx = e.clientX - move.x;
      const dy = e.clientY - move.y;
      if (!move.moved && (Math.abs(dx) > 3 || Math.abs(dy) > 3)) {
        move.moved = true;
        panel.classList.add('moving');
        panel.style.right = 'auto';
      }
      if (!move.moved) return;
      panel.style.left = move.left + dx + 'px';
      panel.style.top = move.top + dy + 'px';
    });
    document.addEventListener('mouseup', () => {
      if (!move) return;
      const wasMoved = move.moved;
      move = null;
      panel.classList.remove('moving');
      if (!wasMoved && panel.classList.contains('collapsed')) togglePanel(panel);
    });
  }
}

export function initResizeHandles() {
  for (const panel of document.querySelectorAll('.panel')) {
    let resize = null;
    panel.querySelectorAll('.panel-resize').forEach((handle) => {
      handle.addEventListener('mousedown', (e) => {
        if (e.button !== 0 || panel.classList.contains('collapsed')) return;
        e.preventDefault();
        e.stopPropagation();
        const side = handle.classList.contains('right') ? 'right' : handle.classList.contains('bottom') ? 'bottom' : 'corner';
        resize = { side, x: e.clientX, y: e.clientY, width: panel.offsetWidth, height: panel.offsetHeight };
        panel.classList.add('resizing');
      });
    });
    document.addEventListener('mousemove', (e) => {
      if (!resize) return;
      if (resize.side !== 'bottom') panel.style.width = Math.max(200, resize.width + e.clientX - resize.x) + 'px';
      if (resize.side !== 'right') panel.style.height = Math.max(150, resize.height + e.clientY - resize.y) + 'px';
    });
    document.addEventListener('mouseup', () => {
      if (!resize) return;
      resize = null;
      panel.classList.remove('resizing');
      rememberSize(panel);
    });
  }
}

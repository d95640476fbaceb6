// What the wallpaper pages keep from the user: the context menu and the keys that open the
// developer tools (both unless switched off), and where a page asks for it, text selection
// outside its entry fields, dragging and its console output.
//
//   PageGuard.install({ contextMenu = true, keys = true, select, drag, silence })
const PageGuard = (function () {
  'use strict';

  function isDevtoolsKey(e) {
    const key = String(e.key || '').toUpperCase();
    if (key === 'F12') return true;
    if (e.ctrlKey && e.shiftKey && (key === 'I' || key === 'J' || key === 'C')) return true;
    return e.ctrlKey && !e.shiftKey && key === 'U';
  }

  function install(options) {
    const opts = options || {};
    if (opts.contextMenu !== false) document.addEventListener('contextmenu', (e) => e.preventDefault());
    if (opts.keys !== false) {
      document.addEventListener('keydown', (e) => {
        if (isDevtoolsKey(e)) e.preventDefault();
      });
    }
    if (opts.select) {
      document.addEventListener('selectstart', (e) => {
        const el = e.target && e.target.nodeType === 1 ? e.target : e.target && e.target.parentElement;
        if (!el || !el.closest('input, textarea')) e.preventDefault();
      });
    }
    if (opts.drag) document.addEventListener('dragstart', (e) => e.preventDefault());
    if (opts.silence) {
      const quiet = () => {};
      for (const name of ['log', 'info', 'warn', 'error', 'debug']) console[name] = quiet;
    }
  }

  return Object.freeze({ install });
})();

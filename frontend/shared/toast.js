// One toast element per page, created on first use; a new message replaces the shown
// one and restarts its time. Texts always go in as text. The page styles the element
// (its class, plus the kind's class; "show" while shown, "fading" while it fades out).
const PageToast = (function () {
  'use strict';

  // options: className ("toast"), duration in ms (3000), fade: ms between taking "show"
  // away and hiding the element (0), parent (document.body), id.
  function create(options) {
    const opts = options || {};
    const className = opts.className || 'toast';
    const duration = opts.duration === undefined ? 3000 : opts.duration;
    const fade = opts.fade || 0;
    let el = null;
    let hideTimer = null;
    let fadeTimer = null;

    function element() {
      if (!el) {
        el = document.createElement('div');
        el.className = className;
        if (opts.id) el.id = opts.id;
        (opts.parent || document.body).appendChild(el);
      }
      return el;
    }

    function hide() {
      if (!el) return;
      clearTimeout(hideTimer);
      el.classList.remove('show');
      el.classList.add('fading');
      fadeTimer = setTimeout(() => {
        el.style.display = 'none';
      }, fade);
    }

    function show(text, kind, ms) {
      const node = element();
      clearTimeout(hideTimer);
      clearTimeout(fadeTimer);
      node.className = className + (kind ? ' ' + kind : '');
      node.textContent = String(text);
      node.style.display = '';
      void node.offsetWidth;
      node.classList.add('show');
      hideTimer = setTimeout(hide, ms === undefined ? duration : ms);
    }

    return Object.freeze({ show, hide, element });
  }

  return Object.freeze({ create });
})();

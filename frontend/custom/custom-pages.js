// The dialogs of the custom wallpaper library and editor: shown at once, faded out over
// 300 ms (custom-pages.css).
const CustomPages = (function () {
  'use strict';

  function openModal(modal) {
    modal.classList.add('open');
    void modal.offsetWidth;
    modal.classList.add('show');
  }

  function closeModal(modal) {
    modal.classList.remove('show');
    setTimeout(() => {
      if (!modal.classList.contains('show')) modal.classList.remove('open');
    }, 300);
  }

  return Object.freeze({ openModal, closeModal });
})();

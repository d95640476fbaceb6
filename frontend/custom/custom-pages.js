// What the custom wallpaper library and editor do alike: their dialogs (shown at once, faded
// out over 300 ms, custom-pages.css) and the theme of the system where nothing else gives one.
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

  const systemTheme = () => (window.matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light');

  return Object.freeze({ openModal, closeModal, systemTheme });
})();

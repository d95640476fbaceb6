// What the custom wallpaper library and editor do alike: their dialogs (shown at once, faded
// out over 300 ms, custom-pages.css), the theme of the system where nothing else gives one,
// and the folder the program's file dialogs start in for wallpaper files.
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

  // The folder of the last wallpaper file exported or imported, kept in the page's storage:
  // the next export or import starts there. Without one the program's dialog starts in the
  // user's own folder.
  const FOLDER_KEY = 'velmora-file-folder';

  function folderOf(path) {
    const at = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    if (at < 0) return '';
    // "/a.velmora" lies in "/", "C:\\a.velmora" in "C:\\".
    return at === 0 || path[at - 1] === ':' ? path.slice(0, at + 1) : path.slice(0, at);
  }

  function rememberFileFolder(path) {
    const folder = folderOf(String(path || ''));
    if (!folder) return;
    try {
      localStorage.setItem(FOLDER_KEY, folder);
    } catch (error) {
      console.warn('the folder of the file is not kept', error);
    }
  }

  function lastFileFolder() {
    try {
      return localStorage.getItem(FOLDER_KEY) || '';
    } catch (error) {
      return '';
    }
  }

  // The default path of a file dialog: the file name in the last folder used, or that folder.
  function fileDialogPath(name = '') {
    const folder = lastFileFolder();
    if (!folder) return name;
    if (!name) return folder;
    const separator = folder.includes('/') || !folder.includes('\\') ? '/' : '\\';
    return (folder.endsWith('/') || folder.endsWith('\\') ? folder : folder + separator) + name;
  }

  return Object.freeze({ openModal, closeModal, systemTheme, rememberFileFolder, fileDialogPath });
})();

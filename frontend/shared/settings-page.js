// The behaviour of the frame that settings-page.css draws: the loading cover before the
// page leaves for another address, the tabs of the settings panel (buttons with
// class "settings-tab" and sections with class "settings-section", paired by data-tab),
// the toast, and applying a wallpaper. The toast needs toast.js, applying desktop-api.js.
const SettingsPage = (function () {
  'use strict';
  let toast = null;

  // Shows the element with id "loadingOverlay" and opens the address 100 ms later.
  function goAfterLoading(address) {
    document.getElementById('loadingOverlay').classList.add('show');
    setTimeout(() => {
      location.href = address;
    }, 100);
  }

  function switchTab(tab) {
    document.querySelectorAll('.settings-tab').forEach((b) => b.classList.toggle('active', b.dataset.tab === tab));
    document.querySelectorAll('.settings-section').forEach((s) => s.classList.toggle('active', s.dataset.tab === tab));
  }

  // The element is made on the first message.
  function showToast(text) {
    if (!toast) toast = PageToast.create({ className: 'toast', duration: 3000, fade: 300 });
    toast.show(text);
  }

  // The whole record that makes a display page the wallpaper.
  function wallpaperRecord({ theme, type, address, components, background }) {
    return {
      version: '1.0.0',
      theme,
      wallpaper_type: type,
      wallpaper_url: address,
      components,
      background,
    };
  }

  // Saves the record; the toast says whether it took. texts: done, failed, and log, the
  // console line of a failure (none without it).
  async function applyWallpaper(record, texts) {
    try {
      await VelmoraPage.invoke('save_config', { newConfig: record });
      showToast(texts.done);
    } catch (error) {
      if (texts.log) console.error(texts.log, error);
      showToast(texts.failed);
    }
  }

  return Object.freeze({ goAfterLoading, switchTab, showToast, wallpaperRecord, applyWallpaper });
})();

// The behaviour of the frame that settings-page.css draws: the loading cover before the
// page leaves for another address, and the tabs of the settings panel (buttons with
// class "settings-tab" and sections with class "settings-section", paired by data-tab).
const SettingsPage = (function () {
  'use strict';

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

  return Object.freeze({ goAfterLoading, switchTab });
})();

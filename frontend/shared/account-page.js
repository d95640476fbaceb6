// What the account pages (sign-in and profile) share: nothing of them reaches the console,
// not the answers, not the errors; their text cannot be dragged or selected; the theme
// button with its sun and moon; the message line; the loading cover; and the way back to
// the control page. Needs desktop-api.js and theme.js, and the markup of account-page.css.
const AccountPage = (function () {
  'use strict';
  ['log', 'warn', 'error', 'info', 'debug'].forEach((name) => {
    console[name] = () => {};
  });
  document.addEventListener('dragstart', (e) => e.preventDefault());
  document.addEventListener('selectstart', (e) => e.preventDefault());

  const messageEl = document.getElementById('message');
  const loadingOverlay = document.getElementById('loadingOverlay');

  // These pages mark the light theme as "light" instead of removing the attribute.
  const theme = PageTheme.create({
    light: 'light',
    onApply(dark) {
      document.getElementById('sunIcon').classList.toggle('active', dark);
      document.getElementById('moonIcon').classList.toggle('active', !dark);
    },
  });
  document.getElementById('themeToggle').addEventListener('click', theme.toggleTheme);

  // kind "success" shows the text in green, anything else as an error.
  function showMessage(text, kind) {
    messageEl.textContent = String(text);
    messageEl.classList.toggle('success', kind === 'success');
    messageEl.classList.add('show');
  }
  function hideMessage() {
    messageEl.classList.remove('show');
  }
  function showLoading() {
    loadingOverlay.classList.add('show');
  }
  function hideLoading() {
    loadingOverlay.classList.remove('show');
  }

  function goBack() {
    if (VelmoraPage.isDesktop) {
      window.parent.postMessage({ action: 'goBack' }, '*');
    } else {
      location.href = '../index.html';
    }
  }

  return Object.freeze({ theme, showMessage, hideMessage, showLoading, hideLoading, goBack });
})();

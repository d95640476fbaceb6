// What the account pages (sign-in and profile) share: nothing of them reaches the console,
// not the answers, not the errors; their text cannot be dragged or selected; the theme
// button with its sun and moon; the message line; the loading cover; and the way back to
// the control page. Needs desktop-api.js and theme.js; it adds the corner buttons itself and
// finds the page's #message and #loadingOverlay.
const AccountPage = (function () {
  'use strict';
  ['log', 'warn', 'error', 'info', 'debug'].forEach((name) => {
    console[name] = () => {};
  });
  document.addEventListener('dragstart', (e) => e.preventDefault());
  document.addEventListener('selectstart', (e) => e.preventDefault());

  // The corner buttons open the page, before its own markup.
  document.body.insertAdjacentHTML('afterbegin', `<button class="corner-button round-button" id="backBtn" type="button" title="返回首页">
  <svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2"><path d="M15 18l-6-6 6-6"/></svg>
</button>
<button class="corner-button round-button" id="themeToggle" type="button" title="切换主题">
  <span class="theme-icon active" id="sunIcon"><svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2"><circle cx="12" cy="12" r="4"/><path d="M12 2v2M12 20v2M4.9 4.9l1.4 1.4M17.7 17.7l1.4 1.4M2 12h2M20 12h2M4.9 19.1l1.4-1.4M17.7 6.3l1.4-1.4"/></svg></span>
  <span class="theme-icon" id="moonIcon"><svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2"><path d="M21 12.8A9 9 0 1 1 11.2 3a7 7 0 0 0 9.8 9.8z"/></svg></span>
</button>
`);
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

  // Runs the page's start once its markup is parsed.
  function onReady(start) {
    if (document.readyState === 'loading') {
      document.addEventListener('DOMContentLoaded', start);
    } else {
      start();
    }
  }

  return Object.freeze({ theme, showMessage, hideMessage, showLoading, hideLoading, goBack, onReady });
})();

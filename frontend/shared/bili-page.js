// What the embed page and the sync page of the video site share in their scripts: their
// toast, their theme (they only ever turn the dark theme on; web mode is dark only when
// asked), the notice of a desktop-only step in web mode and the way back to the control
// page. Needs desktop-api.js, theme.js and toast.js.
const BiliPage = (function () {
  'use strict';
  const toast = PageToast.create({ className: 'toast', duration: 3000 });
  const theme = PageTheme.create({
    darkOnly: true,
    failLog: '获取主题失败:',
    failedConfig: { theme: 'light' },
    webTheme: () => (localStorage.getItem('theme') === 'dark' ? 'dark' : 'light'),
  });
  const DESKTOP_NOTICE = '桌面端功能，请在 Velmora 桌面版中使用';

  function goBack() {
    if (VelmoraPage.isDesktop) VelmoraPage.postBack({ action: 'goBack' });
    else window.location.href = '../control/index.html';
  }

  return Object.freeze({ toast, theme, DESKTOP_NOTICE, goBack });
})();

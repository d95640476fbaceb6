// The theme functions every page carries: the dark look is the root element's
// data-theme attribute; its source is the configuration's theme inside the program
// and the "theme" key of local storage in a browser. Needs desktop-api.js.
const PageTheme = (function () {
  'use strict';
  const root = document.documentElement;

  // options:
  //   light: the attribute value of the light theme (null: the attribute is removed)
  //   onApply(dark): called after each change (the page's sun and moon icon)
  //   failedConfig: what getConfig gives when "get_config" fails ({theme: "dark"})
  //   failLog: the console line of that failure ("获取配置失败:")
  //   webTheme(): the theme of web mode (the "theme" key, "dark" when absent)
  //   darkOnly: initTheme sets the dark attribute and never removes it
  //   fallback(): the theme when the configuration carries none ("dark")
  function create(options) {
    const opts = options || {};
    const light = opts.light === undefined ? null : opts.light;
    const failedConfig = opts.failedConfig === undefined ? { theme: 'dark' } : opts.failedConfig;
    const failLog = opts.failLog || '获取配置失败:';
    const webTheme = opts.webTheme || (() => localStorage.getItem('theme') || 'dark');
    const onApply = opts.onApply || (() => {});
    const fallback = opts.fallback || (() => 'dark');

    async function getConfig() {
      if (VelmoraPage.isDesktop) {
        try {
          return await VelmoraPage.invoke('get_config');
        } catch (error) {
          console.error(failLog, error);
          return typeof failedConfig === 'function' ? failedConfig() : failedConfig;
        }
      }
      return { theme: webTheme() };
    }

    async function saveTheme(theme) {
      if (VelmoraPage.isDesktop) {
        try {
          await VelmoraPage.invoke('save_theme', { theme });
        } catch (error) {
          console.error('保存主题失败:', error);
        }
      } else {
        localStorage.setItem('theme', theme);
      }
    }

    function isDark() {
      return root.getAttribute('data-theme') === 'dark';
    }

    function apply(theme) {
      const dark = theme === 'dark';
      if (dark) root.setAttribute('data-theme', 'dark');
      else if (opts.darkOnly) return;
      else if (light === null) root.removeAttribute('data-theme');
      else root.setAttribute('data-theme', light);
      onApply(dark);
    }

    async function initTheme() {
      const config = await getConfig();
      apply((config && config.theme) || fallback());
      return config;
    }

    function toggleTheme() {
      const next = isDark() ? 'light' : 'dark';
      apply(next);
      saveTheme(next);
      return next;
    }

    return Object.freeze({ getConfig, saveTheme, initTheme, toggleTheme, apply, isDark });
  }

  return Object.freeze({ create });
})();

// Desktop bridge for pages that want the configuration as an object with methods; in a
// plain browser it stays out of the way.
(function () {
  if (typeof window.__VELMORA__ === 'undefined') {
    console.log('运行在 Web 端模式');
    return;
  }
  console.log('运行在桌面端模式');
  const invoke = (cmd, args) => window.__VELMORA__.core.invoke(cmd, args);

  function applyTheme(theme) {
    if (theme === 'dark') {
      document.documentElement.setAttribute('data-theme', 'dark');
    } else {
      document.documentElement.removeAttribute('data-theme');
    }
  }

  window.DesktopStorage = {
    async getConfig() {
      try {
        return await invoke('get_config');
      } catch (error) {
        console.error('获取配置失败:', error);
        return null;
      }
    },
    async saveConfig(config) {
      try {
        await invoke('save_config', { newConfig: config });
        console.log('配置已保存');
      } catch (error) {
        console.error('保存配置失败:', error);
      }
    },
    async onConfigChange(callback) {
      try {
        return await window.__VELMORA__.event.listen('config-changed', (event) => callback(event.payload));
      } catch (error) {
        console.error('监听配置失败:', error);
        return undefined;
      }
    },
    async closeControlWindow() {
      try {
        await invoke('close_control_window');
      } catch (error) {
        console.error('关闭窗口失败:', error);
      }
    },
    async openControlWindow() {
      try {
        await invoke('open_control_window');
      } catch (error) {
        console.error('打开窗口失败:', error);
      }
    },
  };

  window.DesktopStorage.getConfig()
    .then((config) => {
      if (config) applyTheme(config.theme);
    })
    .catch((error) => console.error('应用主题失败:', error));
  window.DesktopStorage.onConfigChange((config) => {
    if (config && config.theme) applyTheme(config.theme);
  });
})();

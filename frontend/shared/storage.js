// Configuration and theme for pages that run both inside the desktop program and in a plain
// browser. Inside the program the native side keeps the configuration; in a browser a copy
// lives in localStorage under "velmora-config".
const isDesktop = typeof window.__VELMORA__ !== 'undefined';

function getDefaultConfig() {
  return {
    version: '1.0.0',
    theme: 'dark',
    wallpaper_type: 'clock',
    wallpaper_url: null,
    components: [],
    background: { type_: 'color', value: '#1A1A1D' },
  };
}

async function getConfig() {
  if (isDesktop) {
    try {
      return await window.__VELMORA__.core.invoke('get_config');
    } catch (error) {
      console.error('获取配置失败:', error);
      return getDefaultConfig();
    }
  }
  const stored = localStorage.getItem('velmora-config');
  return stored ? JSON.parse(stored) : getDefaultConfig();
}

async function saveConfig(config) {
  if (isDesktop) {
    try {
      await window.__VELMORA__.core.invoke('save_config', { newConfig: config });
    } catch (error) {
      console.error('保存配置失败:', error);
    }
    return;
  }
  localStorage.setItem('velmora-config', JSON.stringify(config));
}

async function getTheme() {
  const config = await getConfig();
  return (config && config.theme) || 'dark';
}

async function setTheme(theme) {
  if (isDesktop) {
    try {
      await window.__VELMORA__.core.invoke('save_theme', { theme });
    } catch (error) {
      console.error('保存主题失败:', error);
    }
    return;
  }
  const config = await getConfig();
  config.theme = theme;
  await saveConfig(config);
}

if (typeof module !== 'undefined' && module.exports) {
  module.exports = { getConfig, saveConfig, getTheme, setTheme, isDesktop };
}

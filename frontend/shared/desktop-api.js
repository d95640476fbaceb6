// What a page needs of the program: the mode, command calls, event subscriptions and emits, the
// adapter block that the settings and display pages carry. Loaded before the page's own
// script; everything lives under one global so pages keep their own names.
const VelmoraPage = (function () {
  'use strict';
  // Fixed when the script starts, like the pages' own flag.
  const isDesktop = typeof window.__VELMORA__ !== 'undefined';

  // The API object is taken at the moment of each call, never cached.
  function invoke(cmd, args) {
    return window.__VELMORA__.core.invoke(cmd, args);
  }

  function listen(event, handler) {
    return window.__VELMORA__.event.listen(event, handler);
  }

  // To every window of the program, like its own events.
  function emit(event, payload) {
    return window.__VELMORA__.event.emit(event, payload);
  }

  function convertFileSrc(path) {
    return window.__VELMORA__.core.convertFileSrc(path);
  }

  // The program's confirmation dialog (options: title, kind); true when accepted.
  function confirm(message, options) {
    return window.__VELMORA__.dialog.confirm(message, options);
  }

  function setDark() {
    document.documentElement.setAttribute('data-theme', 'dark');
  }

  // Posts a back message to the page's parent: the control page closes its frame.
  function postBack(message) {
    window.parent.postMessage(message, '*');
  }

  // The adapter block, called at the end of a page's script. Desktop mode only:
  // defines window.DesktopAPI (loadConfig, saveConfig, listenChanges), reads the
  // configuration once for its dark theme and, with goBack, replaces the page's own
  // back navigation by one that leaves the control page's frame.
  // The custom library's form (saveGlobal): no window.DesktopAPI; the save is
  // window.saveDesktopConfig with that page's own lines, and the loaded configuration also
  // takes the dark attribute away for a light theme and is logged.
  function installAdapter(options) {
    const opts = options || {};
    if (!isDesktop) return null;
    console.log('页面运行在桌面端模式');
    const library = Boolean(opts.saveGlobal);

    async function loadDesktopConfig() {
      try {
        const config = await invoke('get_config');
        if (config && config.theme === 'dark') setDark();
        else if (library && config && config.theme) document.documentElement.removeAttribute('data-theme');
        if (library) console.log('桌面端配置已加载:', config);
        return config;
      } catch (error) {
        console.error('加载桌面端配置失败:', error);
        return null;
      }
    }

    async function saveDesktopConfig(config) {
      try {
        await invoke('save_config', { newConfig: config });
        console.log(library ? '配置已保存到桌面端' : '配置已保存');
      } catch (error) {
        console.error(library ? '保存桌面端配置失败:' : '保存配置失败:', error);
      }
    }

    async function listenConfigChanges(callback) {
      try {
        return await listen('config-changed', (event) => callback(event.payload));
      } catch (error) {
        console.error('监听配置变更失败:', error);
        return null;
      }
    }

    const adapter = { loadConfig: loadDesktopConfig, saveConfig: saveDesktopConfig, listenChanges: listenConfigChanges };
    if (library) window.saveDesktopConfig = saveDesktopConfig;
    else window.DesktopAPI = adapter;
    if (opts.goBack) {
      window.goBack = function () {
        console.log('桌面端返回');
        if (window.parent !== window) postBack({ action: 'goBack' });
        else window.location.href = '../index.html';
      };
    }
    loadDesktopConfig();
    return adapter;
  }

  // The configuration record that leaves the desktop without a wallpaper.
  function blankWallpaperRecord(theme) {
    return {
      version: '1.0.0',
      theme,
      wallpaper_type: 'clock',
      wallpaper_url: null,
      components: [],
      background: { type_: 'color', value: '#1A1A1D' },
    };
  }

  return Object.freeze({ isDesktop, invoke, listen, emit, convertFileSrc, confirm, postBack, installAdapter, blankWallpaperRecord });
})();

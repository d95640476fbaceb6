// The program's commands this page calls, each answering in the page's own terms.
const { invoke, blankWallpaperRecord } = VelmoraPage;

export const isAutostartEnabled = async () => (await invoke('is_autostart_enabled')) === true;
export const setAutostart = (on) => invoke(on ? 'enable_autostart' : 'disable_autostart');
export const showsControlAtStart = async () => (await invoke('get_startup_behavior')) === 'show_control';
export const saveStartupBehavior = (showControl) =>
  invoke('save_startup_behavior', { behavior: showControl ? 'show_control' : 'wallpaper_only' });
export const saveBlankWallpaper = (theme) => invoke('save_config', { newConfig: blankWallpaperRecord(theme) });
export const resetWallpaperWindow = () => invoke('reset_wallpaper_window');

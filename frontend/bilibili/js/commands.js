// The program's commands the sync page calls.
const { invoke, blankWallpaperRecord } = VelmoraPage;

export const openBrowser = (url) => invoke('open_video_browser', { url });
export const closeBrowser = () => invoke('close_bilibili_browser');
// false once the user has closed the browser window.
export const browserStatus = () => invoke('check_bilibili_window_status');
// [address, BV id] of the video the browser window shows.
export const detectVideo = () => invoke('detect_current_video');
export const syncToWallpaper = (bvid, mode) => invoke('sync_bilibili_to_wallpaper', { bvid, mode });
export const enableInteraction = () => invoke('enable_wallpaper_interaction');
export const disableInteraction = () => invoke('disable_wallpaper_interaction');
export const saveMode = (mode) => invoke('save_bilibili_mode', { mode });
export const resetWallpaperWindow = () => invoke('reset_wallpaper_window');
export const saveBlankWallpaper = (theme) => invoke('save_config', { newConfig: blankWallpaperRecord(theme) });
export const onVideoDetected = (handler) => VelmoraPage.listen('bilibili-video-detected', handler);

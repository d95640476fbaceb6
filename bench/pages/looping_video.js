'use strict';
// The page benchmarks' anchor: the looping video wallpaper (bench/shared/loop_video.sh),
// shown in the real program's wallpaper window as a video file set as the wallpaper plays.

const LOOPING_VIDEO = 'looping video wallpaper';

// Saves the file as the wallpaper through the control page and waits until it plays.
async function showLoopingVideo(control, wallpaper, file) {
  await control.evaluate(async (video) => {
    const record = await window.__VELMORA__.core.invoke('get_config');
    await window.__VELMORA__.core.invoke('save_config', { newConfig: { ...record, wallpaper_type: 'custom', wallpaper_url: video } });
  }, file);
  await wallpaper.waitFor('document.getElementById("local-video-player").currentTime > 0.2', { timeout: 30000 });
}

module.exports = { LOOPING_VIDEO, showLoopingVideo };

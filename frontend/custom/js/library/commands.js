// The program's command the library calls: the kept wallpaper becomes the desktop's.
import { UNNAMED } from './texts.js';

const { invoke } = VelmoraPage;

// The configuration that shows a kept wallpaper in the player.
function applyRecord(key, record, theme) {
  return {
    version: '1.0.0',
    theme,
    wallpaper_type: 'custom',
    wallpaper_url: '/custom/player.html?source=cache&key=' + encodeURIComponent(key),
    components: [{
      id: 'custom-1',
      type_: 'custom',
      x: 50.0,
      y: 50.0,
      width: 800.0,
      height: 600.0,
      style: { fontSize: 24, color: '#ffffff', fontFamily: 'Arial' },
      data: { project_name: record.projectName || UNNAMED, cache_key: key, has_media: record.hasMedia === true },
    }],
    background: { type_: 'color', value: '#1A1A1D' },
  };
}

export const applyWallpaper = (key, record, theme) => invoke('save_config', { newConfig: applyRecord(key, record, theme) });

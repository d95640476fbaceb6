// What the sync page knows: the wallpaper's mode ("none", "normal" or "interactive"),
// whether the feature is on and the browser window open, the video detected in it, and
// the platform chosen.
import { PLATFORMS } from './platforms.js';

export const state = {
  mode: 'none',
  featureOn: false,
  browserOpen: false,
  detected: null,
  platform: PLATFORMS[0],
};

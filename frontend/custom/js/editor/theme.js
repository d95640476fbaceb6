/* global CustomPages */
// The editor's theme: the program's, in a browser the "theme" key, else the system's. The
// canvas takes the theme's page colour.
import { canvasColor, bgMediaToggle, pageColour, updateCanvasBg } from './canvas.js';

export const theme = PageTheme.create({
  failedConfig: {},
  webTheme: () => localStorage.getItem('theme'),
  fallback: CustomPages.systemTheme,
  onApply(dark) {
    document.querySelector('#themeToggle .sun').classList.toggle('active', dark);
    document.querySelector('#themeToggle .moon').classList.toggle('active', !dark);
    canvasColor.value = pageColour(dark);
    if (!bgMediaToggle.checked) updateCanvasBg();
  },
});

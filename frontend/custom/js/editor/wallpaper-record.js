/* global VelmoraExporter */
// What the editor writes: the wallpaper record of the canvas (background, theme, every
// component in canvas order and, once it has one, the project's name, which a reader takes
// as the name of the wallpaper it opens) and the file made of it.
import { canvas } from './canvas.js';
import { components, numberOf } from './components.js';
import { KINDS } from './kinds.js';
import { theme } from './theme.js';
import { collectBackground } from './background-media.js';
import { currentName } from './project.js';

function collectComponent(comp) {
  const box = comp.box;
  return {
    id: numberOf(box),
    type: comp.kind,
    x: Math.round(parseFloat(box.style.left) || 0),
    y: Math.round(parseFloat(box.style.top) || 0),
    width: Math.round(box.getBoundingClientRect().width),
    height: Math.round(box.getBoundingClientRect().height),
    bgColor: comp.bgColor || 'transparent',
    glass: comp.glass === true,
    ...KINDS[comp.kind].record(comp),
  };
}

export async function collectWallpaper() {
  const background = await collectBackground();
  const record = {
    version: 2,
    createdAt: new Date().toISOString(),
    theme: theme.isDark() ? 'dark' : 'light',
    background,
    components: [...canvas.querySelectorAll('.component')].map((box) => collectComponent(components.get(numberOf(box)))),
  };
  if (currentName()) record.projectName = currentName();
  return record;
}

export function buildFile() {
  return VelmoraExporter.export(collectWallpaper);
}

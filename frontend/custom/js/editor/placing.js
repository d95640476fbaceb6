/* global VelmoraFormat */
// Components onto the canvas: a new one of a kind at a point, selected, or one rebuilt from
// a stored record with its own number, place and look.
import { addComponent, nextNumber } from './components.js';
import { selectComponent } from './selection.js';
import { wireComponent } from './moving.js';
import { KINDS } from './kinds.js';

function placeComponent(kind, number, rect, settings, look, restored) {
  const comp = addComponent(kind, number, rect, settings, look);
  wireComponent(comp);
  KINDS[kind].build(comp, restored);
  return comp;
}

export function createComponent(kind, x, y) {
  const [width, height] = VelmoraFormat.DEFAULT_SIZES[kind];
  const comp = placeComponent(kind, nextNumber(), { x, y, width, height }, KINDS[kind].defaults(), { bgColor: 'transparent', glass: false }, false);
  selectComponent(comp);
  return comp;
}

export function restoreComponent(c) {
  return placeComponent(c.type, c.id, c, KINDS[c.type].fromRecord(c), { bgColor: c.bgColor, glass: c.glass }, true);
}

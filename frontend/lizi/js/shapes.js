// The built-in formations. Each is written as formation code over (i, count, target,
// color) and uses nothing but Math, so the editor runs it per particle and a saved
// wallpaper carries its source text unchanged.

export function sphere(i, count, target, color) {
  const phi = Math.acos(-1 + (2 * i) / count);
  const theta = Math.sqrt(count * Math.PI) * phi;
  target.set(30 * Math.cos(theta) * Math.sin(phi), 30 * Math.sin(theta) * Math.sin(phi), 30 * Math.cos(phi));
  color.setHex(0x00ff88);
}

// Filled layer by layer: x outermost, z innermost.
export function cube(i, count, target, color) {
  const s = Math.ceil(Math.cbrt(count));
  const offset = (2.5 * s) / 2;
  const x = Math.floor(i / (s * s));
  const y = Math.floor((i % (s * s)) / s);
  const z = i % s;
  target.set(2.5 * x - offset, 2.5 * y - offset, 2.5 * z - offset);
  color.setHex(0x00aaff);
}

export function helix(i, count, target, color) {
  const t = 0.05 * i;
  target.set(15 * Math.cos(t), 0.003 * i - 0.0015 * count, 15 * Math.sin(t));
  color.setHSL(i / count, 1, 0.5);
}

export function torus(i, count, target, color) {
  const u = (80 * Math.PI * i) / count;
  const v = (2 * Math.PI * i) / count;
  target.set((25 + 8 * Math.cos(u)) * Math.cos(v), (25 + 8 * Math.cos(u)) * Math.sin(v), 8 * Math.sin(u));
  color.setHex(0xff0055);
}

export const SHAPES = { sphere, cube, helix, torus };
export const SHAPE_NAMES = Object.keys(SHAPES);

// What the information panel says for a shape; shapes without an entry leave it alone.
export const SHAPE_INFO = {
  sphere: ['测地线球体', '点的完美分布。半径可调。'],
  helix: ['DNA 结构', '双螺旋形态。'],
};

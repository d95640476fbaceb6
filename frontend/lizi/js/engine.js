// The particle engine: one instanced mesh whose particles glide towards their targets.
// Positions live in flat typed arrays reused frame after frame; a style switch swaps the
// geometry and material and leaves every matrix and colour where it is.
import * as THREE from 'three';
import { STYLES, VERTEX } from './render-styles.js';

const PARKED = [0, -500, 0];
const START = new THREE.Color(0x00ff88);

// sRGB bytes to the library's linear working colours, once.
const SRGB_BYTES = new Float32Array(256);
for (let i = 0; i < 256; i++) {
  const c = i / 255;
  SRGB_BYTES[i] = c < 0.04045 ? c * 0.0773993808 : Math.pow(c * 0.9478672986 + 0.0521327014, 2.4);
}

export function createEngine(stage, config) {
  const engine = {
    count: 0,
    mesh: null,
    style: 'spark',
    plainColor: null,
    current: new Float32Array(0),
    target: new Float32Array(0),
    seeds: new Float32Array(0),
    textOrigin: new Float32Array(0),
    baseColor: new Float32Array(0),
    hasBase: new Uint8Array(0),
    colors: new Float32Array(0),
  };

  function makeMaterial(style) {
    const material = STYLES[style].material(THREE, VERTEX);
    if (STYLES[style].plain && engine.plainColor) material.color.set(engine.plainColor);
    return material;
  }

  function dispose() {
    if (!engine.mesh) return;
    stage.world.remove(engine.mesh);
    engine.mesh.geometry.dispose();
    engine.mesh.material.dispose();
    engine.mesh.dispose();
    engine.mesh = null;
  }

  // A new swarm of `count` particles at random points of the cube [-50, 50)³.
  function build(count, style) {
    dispose();
    const n = count;
    engine.count = n;
    engine.style = STYLES[style] ? style : 'spark';
    engine.current = new Float32Array(3 * n);
    engine.target = new Float32Array(3 * n);
    engine.seeds = new Float32Array(n);
    engine.textOrigin = new Float32Array(2 * n);
    engine.baseColor = new Float32Array(3 * n);
    engine.hasBase = new Uint8Array(n);
    engine.colors = new Float32Array(3 * n);
    for (let i = 0; i < n; i++) {
      for (let a = 0; a < 3; a++) {
        const v = Math.random() * 100 - 50;
        engine.current[3 * i + a] = v;
        engine.target[3 * i + a] = v;
      }
      engine.seeds[i] = Math.random() * 100;
      engine.colors[3 * i] = START.r;
      engine.colors[3 * i + 1] = START.g;
      engine.colors[3 * i + 2] = START.b;
    }
    const mesh = new THREE.InstancedMesh(STYLES[engine.style].geometry(THREE), makeMaterial(engine.style), n);
    mesh.instanceMatrix.setUsage(THREE.DynamicDrawUsage);
    mesh.instanceColor = new THREE.InstancedBufferAttribute(engine.colors, 3);
    mesh.instanceColor.setUsage(THREE.DynamicDrawUsage);
    mesh.frustumCulled = false;
    resetRotations(mesh.instanceMatrix.array);
    engine.mesh = mesh;
    stage.world.add(mesh);
    writeMatrices(false);
  }

  function resetRotations(m) {
    for (let i = 0; i < m.length; i += 16) {
      m[i] = 1; m[i + 1] = 0; m[i + 2] = 0; m[i + 3] = 0;
      m[i + 4] = 0; m[i + 5] = 1; m[i + 6] = 0; m[i + 7] = 0;
      m[i + 8] = 0; m[i + 9] = 0; m[i + 10] = 1; m[i + 11] = 0;
      m[i + 15] = 1;
    }
  }

  function setStyle(style) {
    if (!STYLES[style] || !engine.mesh) return;
    const mesh = engine.mesh;
    mesh.geometry.dispose();
    mesh.material.dispose();
    mesh.geometry = STYLES[style].geometry(THREE);
    mesh.material = makeMaterial(style);
    engine.style = style;
    resetRotations(mesh.instanceMatrix.array);
    mesh.instanceMatrix.needsUpdate = true;
  }

  // The picker's colour on the plain materials; the shader styles keep the particle colours.
  function setPlainColor(color) {
    engine.plainColor = color;
    if (engine.mesh && STYLES[engine.style].plain) engine.mesh.material.color.set(color);
  }

  function setTime(t) {
    const material = engine.mesh && engine.mesh.material;
    if (material && material.uniforms && material.uniforms.time) material.uniforms.time.value = t;
  }

  function setTarget(i, x, y, z) {
    engine.target[3 * i] = x;
    engine.target[3 * i + 1] = y;
    engine.target[3 * i + 2] = z;
  }

  // Linear working-space colour.
  function setColor(i, r, g, b) {
    engine.colors[3 * i] = r;
    engine.colors[3 * i + 1] = g;
    engine.colors[3 * i + 2] = b;
  }

  // A pixel's sRGB bytes.
  function setColorBytes(i, r, g, b) {
    setColor(i, SRGB_BYTES[r], SRGB_BYTES[g], SRGB_BYTES[b]);
  }

  function colorsChanged() {
    if (engine.mesh) engine.mesh.instanceColor.needsUpdate = true;
  }

  function park(from) {
    for (let i = from; i < engine.count; i++) setTarget(i, PARKED[0], PARKED[1], PARKED[2]);
  }

  // Whatever a formation left behind, a position whose x is not finite is the origin.
  function fixNonFinite() {
    for (const a of [engine.current, engine.target]) {
      for (let k = 0; k < a.length; k += 3) {
        if (!Number.isFinite(a[k])) {
          a[k] = 0;
          a[k + 1] = 0;
          a[k + 2] = 0;
        }
      }
    }
  }

  // A formation's targets from a function in the formation-code contract.
  const scratchTarget = new THREE.Vector3();
  const scratchColor = new THREE.Color();
  function runFormation(fn) {
    for (let i = 0; i < engine.count; i++) {
      scratchColor.setRGB(1, 1, 1);
      fn(i, engine.count, scratchTarget, scratchColor);
      setTarget(i, scratchTarget.x, scratchTarget.y, scratchTarget.z);
      setColor(i, scratchColor.r, scratchColor.g, scratchColor.b);
    }
    colorsChanged();
  }

  // One frame. motion: { time, bob, text: { anim, count } | null, camera }.
  function step(motion) {
    writeMatrices(true, motion);
  }

  function writeMatrices(move, motion) {
    const mesh = engine.mesh;
    if (!mesh) return;
    const m = mesh.instanceMatrix.array;
    const cur = engine.current;
    const tar = engine.target;
    const style = STYLES[engine.style];
    const time = motion ? motion.time : 0;
    const bob = Boolean(motion && motion.bob);
    const text = motion ? motion.text : null;
    const hover = config.hoverStrength;
    let q = null;
    if (style.faceCamera && motion) q = cameraRotation(motion.camera);
    const drawn = DRAWN;
    for (let i = 0; i < engine.count; i++) {
      const k = 3 * i;
      if (move) {
        if (!Number.isFinite(tar[k])) {
          tar[k] = 0;
          tar[k + 1] = 0;
          tar[k + 2] = 0;
        }
        cur[k] += (tar[k] - cur[k]) * 0.1;
        cur[k + 1] += (tar[k + 1] - cur[k + 1]) * 0.1;
        cur[k + 2] += (tar[k + 2] - cur[k + 2]) * 0.1;
        if (Number.isNaN(cur[k])) {
          cur[k] = 0;
          cur[k + 1] = 0;
          cur[k + 2] = 0;
        }
      }
      drawn[0] = cur[k];
      drawn[1] = cur[k + 1];
      drawn[2] = cur[k + 2];
      if (bob) drawn[1] += Math.sin(time + engine.seeds[i]) * hover;
      else if (text && i < text.count) textMotion(text.anim, time, engine.textOrigin[2 * i], engine.textOrigin[2 * i + 1], drawn);
      const o = 16 * i;
      if (q) {
        for (let e = 0; e < 11; e++) if (e !== 3 && e !== 7) m[o + e] = q[e];
      } else if (style.faceMotion) {
        orientAlong(m, o, tar[k] - cur[k], tar[k + 1] - cur[k + 1], tar[k + 2] - cur[k + 2]);
      }
      m[o + 12] = drawn[0];
      m[o + 13] = drawn[1];
      m[o + 14] = drawn[2];
    }
    mesh.instanceMatrix.needsUpdate = true;
  }

  const rotation = new THREE.Matrix4();
  function cameraRotation(camera) {
    rotation.makeRotationFromQuaternion(camera.quaternion);
    return rotation.elements;
  }

  return Object.assign(engine, {
    build,
    setStyle,
    setPlainColor,
    setTime,
    setTarget,
    setColor,
    setColorBytes,
    colorsChanged,
    park,
    fixNonFinite,
    runFormation,
    step,
  });
}

const DRAWN = new Float32Array(3);

// Moves the drawn position `p` (x, y, z) of a text particle whose origin is (ox, oy) by the
// text's motion at simulation time t.
export function textMotion(anim, t, ox, oy, p) {
  if (anim === 'scroll') {
    p[0] = ox - ((20 * t) % 120);
    if (p[0] < -60) p[0] += 120;
  } else if (anim === 'wave') {
    p[1] = oy + 2 * Math.sin(4 * t + 0.2 * ox);
  } else if (anim === 'pulse') {
    p[2] = 2 * Math.sin(5 * t);
  } else if (anim === 'rain') {
    p[1] = oy - ((20 * t) % 60);
    if (p[1] < -30) p[1] += 60;
  }
}

// The rotation part of a particle's matrix turned so its +z runs along (dx, dy, dz); kept
// as it was when the particle has nearly arrived.
function orientAlong(m, o, dx, dy, dz) {
  const d2 = dx * dx + dy * dy + dz * dz;
  if (d2 <= 0.1) return;
  const len = Math.sqrt(d2);
  const zx = dx / len;
  const zy = dy / len;
  const zz = dz / len;
  // x = up × z with up = (0, 1, 0), or (1, 0, 0) when z runs vertically.
  let xx = zz;
  let xy = 0;
  let xz = -zx;
  let xl = Math.hypot(xx, xz);
  if (xl < 1e-6) {
    xx = 0;
    xy = -zz;
    xz = zy;
    xl = Math.hypot(xy, xz);
  }
  xx /= xl;
  xy /= xl;
  xz /= xl;
  const yx = zy * xz - zz * xy;
  const yy = zz * xx - zx * xz;
  const yz = zx * xy - zy * xx;
  m[o] = xx; m[o + 1] = xy; m[o + 2] = xz;
  m[o + 4] = yx; m[o + 5] = yy; m[o + 6] = yz;
  m[o + 8] = zx; m[o + 9] = zy; m[o + 10] = zz;
}

// 3D models as formations: particles on the surfaces of a glTF, OBJ or PLY model (bound to
// its vertices while it plays an animation), or a protein from a PDB file as a ribbon with
// side chains that folds into view.
import * as THREE from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
import { OBJLoader } from 'three/addons/loaders/OBJLoader.js';
import { PDBLoader } from 'three/addons/loaders/PDBLoader.js';
import { PLYLoader } from 'three/addons/loaders/PLYLoader.js';
import { MeshSurfaceSampler } from 'three/addons/math/MeshSurfaceSampler.js';
import { customAlert } from './dialogs.js';

const FORMATS = { glb: 'gltf', gltf: 'gltf', obj: 'obj', pdb: 'pdb', ply: 'ply' };
const UNBOUND_Y = -9999;
const MOBILE = /Android|webOS|iPhone|iPad|iPod|BlackBerry|IEMobile|Opera Mini/i;
const MODEL_LABEL = '(GLB, OBJ, PDB)';

function modelFormat(fileName) {
  const dot = fileName.lastIndexOf('.');
  return FORMATS[dot < 0 ? '' : fileName.slice(dot + 1).toLowerCase()] || null;
}

function lowPerformance() {
  return (navigator.hardwareConcurrency || 0) < 4 || MOBILE.test(navigator.userAgent);
}

function readFile(file, asText) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onerror = () => reject(reader.error);
    reader.onload = () => resolve(reader.result);
    if (asText) reader.readAsText(file);
    else reader.readAsArrayBuffer(file);
  });
}

async function parse(format, file) {
  if (format === 'gltf') {
    const data = await readFile(file, file.name.toLowerCase().endsWith('.gltf'));
    return new Promise((resolve, reject) => new GLTFLoader().parse(data, '', (gltf) => resolve({ root: gltf.scene, clips: gltf.animations }), reject));
  }
  if (format === 'obj') return { root: new OBJLoader().parse(await readFile(file, true)), clips: [] };
  if (format === 'ply') {
    const geometry = new PLYLoader().parse(await readFile(file, false));
    return { root: new THREE.Points(geometry, new THREE.PointsMaterial({ size: 0.1, vertexColors: geometry.hasAttribute('color') })), clips: [] };
  }
  const pdb = new PDBLoader().parse(await readFile(file, true));
  return { pdb };
}

// The triangle areas of a mesh in world space and their running sums (its last entry is
// the mesh's area).
function cumulativeAreas(mesh) {
  const geometry = mesh.geometry;
  const position = geometry.getAttribute('position');
  const index = geometry.index;
  const faces = Math.floor((index ? index.count : position.count) / 3);
  const sums = new Float64Array(faces);
  const a = new THREE.Vector3();
  const b = new THREE.Vector3();
  const c = new THREE.Vector3();
  let total = 0;
  for (let f = 0; f < faces; f++) {
    const [ia, ib, ic] = [0, 1, 2].map((k) => (index ? index.getX(3 * f + k) : 3 * f + k));
    a.fromBufferAttribute(position, ia).applyMatrix4(mesh.matrixWorld);
    b.fromBufferAttribute(position, ib).applyMatrix4(mesh.matrixWorld);
    c.fromBufferAttribute(position, ic).applyMatrix4(mesh.matrixWorld);
    total += b.sub(a).cross(c.sub(a)).length() / 2;
    sums[f] = total;
  }
  return { sums, total };
}

// The first face whose running sum exceeds u.
function faceAt(sums, u) {
  let lo = 0;
  let hi = sums.length - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (sums[mid] > u) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

function materialColor(material, out) {
  const m = Array.isArray(material) ? material[0] : material;
  if (!m || m.map || !m.color) out.setRGB(1, 1, 1);
  else out.copy(m.color);
  return out;
}

function disposeObject(root) {
  root.traverse((o) => {
    if (o.geometry) o.geometry.dispose();
    for (const m of [].concat(o.material || [])) {
      for (const value of Object.values(m)) if (value && value.isTexture) value.dispose();
      m.dispose();
    }
  });
}

export function createModelFormation(editor) {
  const { STATE, engine, stage, panels } = editor;
  const input = document.getElementById('model-input');
  const nameEl = document.getElementById('model-name');
  let bound = null; // per bound particle: particle, mesh, vertex
  let meshes = [];

  function removeModel() {
    if (STATE.mixer) {
      STATE.mixer.stopAllAction();
      STATE.mixer.uncacheRoot(STATE.loadedModel);
    }
    if (STATE.loadedModel) {
      stage.scene.remove(STATE.loadedModel);
      disposeObject(STATE.loadedModel);
    }
    Object.assign(STATE, { loadedModel: null, mixer: null, isAnimated: false, isPDB: false, skinnedMeshes: [], samplers: [], modelMode: 0 });
    bound = null;
    meshes = [];
  }

  // Scales the object to 70 units at its largest and centres it, inside a group of the scene.
  function place(object) {
    const box = new THREE.Box3().setFromObject(object);
    const size = box.getSize(new THREE.Vector3());
    const scale = 70 / (Math.max(size.x, size.y, size.z) || 1);
    const centre = box.getCenter(new THREE.Vector3());
    object.scale.multiplyScalar(scale);
    object.position.sub(centre.multiplyScalar(scale));
    const group = new THREE.Group();
    group.add(object);
    group.visible = false;
    stage.scene.add(group);
    group.updateMatrixWorld(true);
    return group;
  }

  function buildProtein(pdb) {
    const atoms = pdb.geometryAtoms;
    const group = new THREE.Group();
    group.add(new THREE.Points(atoms, new THREE.PointsMaterial({ size: 1, vertexColors: true })));
    group.add(new THREE.LineSegments(pdb.geometryBonds, new THREE.LineBasicMaterial({ color: 0xffffff })));
    atoms.computeBoundingBox();
    const box = atoms.boundingBox;
    const size = box.getSize(new THREE.Vector3());
    const scale = 70 / (Math.max(size.x, size.y, size.z) || 1);
    const centre = box.getCenter(new THREE.Vector3());
    group.scale.setScalar(scale);
    group.position.copy(centre).multiplyScalar(-scale);
    const holder = new THREE.Group();
    holder.add(group);
    holder.visible = false;
    stage.scene.add(holder);

    const position = atoms.getAttribute('position');
    const colour = atoms.getAttribute('color');
    const backbone = [];
    const backboneColours = [];
    for (let k = 0; k < position.count; k += 2) {
      backbone.push(new THREE.Vector3().fromBufferAttribute(position, k).sub(centre).multiplyScalar(scale));
      backboneColours.push(new THREE.Color().fromBufferAttribute(colour, k));
    }
    const n = engine.count;
    engine.hasBase.fill(0);
    const setParticle = (i, p, c) => {
      engine.setTarget(i, p.x, p.y, p.z);
      if (c) {
        engine.baseColor[3 * i] = c.r;
        engine.baseColor[3 * i + 1] = c.g;
        engine.baseColor[3 * i + 2] = c.b;
        engine.hasBase[i] = 1;
      }
    };
    const colourAt = (fraction) => backboneColours[Math.min(backboneColours.length - 1, Math.floor(fraction * backboneColours.length))];
    engine.park(0);
    if (backbone.length >= 2) {
      const curve = new THREE.CatmullRomCurve3(backbone);
      const ribbon = Math.floor(0.6 * n);
      const steps = Math.floor(ribbon / 3);
      const frames = curve.computeFrenetFrames(Math.max(1, steps - 1), false);
      const p = new THREE.Vector3();
      for (let k = 0; k < steps; k++) {
        const u = steps > 1 ? k / (steps - 1) : 0;
        curve.getPointAt(u, p);
        const side = frames.binormals[k];
        const c = colourAt(k / steps);
        setParticle(3 * k, p, c);
        setParticle(3 * k + 1, p.clone().addScaledVector(side, 2.0), c);
        setParticle(3 * k + 2, p.clone().addScaledVector(side, -2.0), c);
      }
      const chains = Math.floor((n - ribbon) / 4);
      const tangent = new THREE.Vector3();
      const out = new THREE.Vector3();
      for (let c = 0; c < chains; c++) {
        const u = c / chains;
        curve.getPointAt(u, p);
        curve.getTangentAt(u, tangent);
        out.set(0, 1, 0).applyAxisAngle(tangent, Math.random() * Math.PI * 2);
        const colourOf = colourAt(u);
        for (let s = 1; s <= 4; s++) setParticle(ribbon + 4 * c + s - 1, p.clone().addScaledVector(out, s), colourOf);
      }
    }
    STATE.isPDB = true;
    STATE.pdbAnimEnabled = true;
    STATE.pdbAnimStartTime = STATE.simTime;
    panels.setInfo('蛋白质折叠', '已生成带状结构和侧链。');
    panels.addControl('pdbFold', 'Simulate Folding', 0, 1, 1);
    return holder;
  }

  function collectMeshes(group) {
    const found = [];
    group.traverse((o) => {
      if (o.isMesh || o.isPoints) found.push(o);
    });
    return found.map((mesh) => ({ mesh, ...cumulativeAreas(mesh) }));
  }

  const color = new THREE.Color();
  const point = new THREE.Vector3();

  function sampleStatic() {
    const n = engine.count;
    const total = meshes.reduce((sum, m) => sum + m.total, 0) || 1;
    let i = 0;
    for (const entry of meshes) {
      const { mesh } = entry;
      const geometry = mesh.geometry;
      const position = geometry.getAttribute('position');
      const vertexColours = geometry.getAttribute('color');
      let sampler = null;
      if (geometry.index || position.count >= 3) {
        try {
          sampler = new MeshSurfaceSampler(mesh).build();
        } catch (error) {
          sampler = null;
        }
      }
      STATE.samplers.push(sampler);
      const share = Math.floor(n * (entry.total / total));
      materialColor(mesh.material, color);
      for (let k = 0; k < share && i < n; k++, i++) {
        if (sampler) sampler.sample(point);
        else point.fromBufferAttribute(position, Math.floor(Math.random() * position.count));
        point.applyMatrix4(mesh.matrixWorld);
        engine.setTarget(i, point.x, point.y, point.z);
        if (vertexColours) {
          const v = Math.floor(Math.random() * vertexColours.count);
          engine.setColor(i, vertexColours.getX(v), vertexColours.getY(v), vertexColours.getZ(v));
        } else {
          engine.setColor(i, color.r, color.g, color.b);
        }
      }
    }
    engine.park(i);
  }

  // Shares by area with the remainder carried on; each particle bound to a corner of a face
  // picked by area.
  function bindAnimated() {
    const n = engine.count;
    bound = { particle: new Int32Array(n), mesh: new Int32Array(n), vertex: new Int32Array(n), length: 0 };
    let remaining = n;
    let remainingArea = meshes.reduce((sum, m) => sum + m.total, 0);
    let i = 0;
    meshes.forEach((entry, m) => {
      const last = m === meshes.length - 1 || entry.total >= remainingArea - 0.001;
      const share = last ? remaining : Math.floor((remaining * entry.total) / (remainingArea || 1));
      const index = entry.mesh.geometry.index;
      materialColor(entry.mesh.material, color);
      for (let k = 0; k < share && i < n; k++, i++) {
        const face = entry.sums.length ? faceAt(entry.sums, Math.random() * entry.total) : 0;
        const corner = 3 * face + Math.floor(Math.random() * 3);
        bound.particle[bound.length] = i;
        bound.mesh[bound.length] = m;
        bound.vertex[bound.length] = index ? index.getX(corner) : corner;
        bound.length++;
        engine.setColor(i, color.r, color.g, color.b);
      }
      remaining -= share;
      remainingArea -= entry.total;
    });
    for (; i < n; i++) engine.setTarget(i, 0, UNBOUND_Y, 0);
    followBones();
  }

  function followBones() {
    for (let b = 0; b < bound.length; b++) {
      const mesh = meshes[bound.mesh[b]].mesh;
      mesh.getVertexPosition(bound.vertex[b], point);
      point.applyMatrix4(mesh.matrixWorld);
      engine.setTarget(bound.particle[b], point.x, point.y, point.z);
    }
  }

  function showModel(mode) {
    STATE.modelMode = mode;
    engine.mesh.visible = mode === 0;
    if (STATE.loadedModel) STATE.loadedModel.visible = mode === 1;
  }

  async function processModel(file) {
    const format = modelFormat(file.name);
    if (!format) {
      customAlert('不支持的格式', '错误');
      return;
    }
    editor.showLoader('PROCESSING 3D DATA...');
    let loaded;
    try {
      loaded = await parse(format, file);
    } catch (error) {
      console.error('加载模型时出错:', error);
      editor.hideLoader();
      customAlert('加载模型时出错', '错误');
      return;
    }
    STATE.mode = 'model';
    editor.resetScene();
    STATE.currentFile = file;
    const low = lowPerformance();
    if (loaded.pdb) {
      STATE.loadedModel = buildProtein(loaded.pdb);
    } else {
      const group = place(loaded.root);
      STATE.loadedModel = group;
      meshes = collectMeshes(group);
      STATE.skinnedMeshes = meshes.filter((m) => m.mesh.isSkinnedMesh).map((m) => m.mesh);
      if (loaded.clips.length) {
        STATE.mixer = new THREE.AnimationMixer(loaded.root);
        for (const clip of loaded.clips) STATE.mixer.clipAction(clip).play();
        panels.addControl('animSpeed', 'Anim Speed', 0, 2, 1);
        STATE.isAnimated = !low;
        panels.setInfo('动画模型', low ? '静态待机（低性能模式）。' : '群体跟随动画中。');
      } else {
        panels.setInfo('3D 模型', '已加载：' + file.name);
      }
      if (STATE.isAnimated) bindAnimated();
      else sampleStatic();
    }
    engine.colorsChanged();
    // Halfway at once, the rest glides.
    for (let k = 0; k < engine.current.length; k++) engine.current[k] += (engine.target[k] - engine.current[k]) / 2;
    panels.addDropdown('modelMode', 'RENDER MODE', ['PARTICLES', 'SOLID 3D'], showModel);
    showModel(0);
    editor.hideLoader();
  }

  // Every frame: the animation moves the bound particles; a protein folds into view.
  function frame(delta) {
    if (STATE.mode !== 'model') return;
    if (STATE.isAnimated && STATE.mixer && bound) {
      const speed = panels.controlValues().animSpeed;
      STATE.mixer.update(delta * (speed === undefined ? 1 : speed) * STATE.speed);
      STATE.loadedModel.updateMatrixWorld(true);
      followBones();
    }
    if (STATE.isPDB && engine.mesh.visible) fold();
  }

  function fold() {
    const n = engine.count;
    const folding = (panels.controlValues().pdbFold === undefined ? 1 : panels.controlValues().pdbFold) > 0.5;
    STATE.pdbAnimEnabled = folding;
    const base = (i) => (engine.hasBase[i] ? engine.setColor(i, engine.baseColor[3 * i], engine.baseColor[3 * i + 1], engine.baseColor[3 * i + 2]) : engine.setColor(i, 1, 1, 1));
    if (folding) {
      const shown = Math.floor((STATE.simTime - STATE.pdbAnimStartTime) * 400);
      for (let i = 0; i < n; i++) {
        if (i < shown) base(i);
        else engine.setColor(i, 0, 0, 0);
      }
      if (shown > n + 500) STATE.pdbAnimStartTime = STATE.simTime;
    } else {
      for (let i = 0; i < n; i++) if (engine.target[3 * i + 1] > -400) base(i);
    }
    engine.colorsChanged();
  }

  function clearInput() {
    input.value = '';
    nameEl.textContent = MODEL_LABEL;
  }

  input.addEventListener('change', () => {
    const file = input.files && input.files[0];
    if (!file) return;
    nameEl.textContent = file.name;
    processModel(file);
  });
  document.getElementById('model-clear').addEventListener('click', () => {
    const shown = STATE.mode === 'model';
    clearInput();
    if (shown) editor.setShape('sphere');
  });

  return {
    processModel,
    frame,
    // A scene reset takes the model away and, for another formation, empties the input.
    leave(mode) {
      removeModel();
      if (mode !== 'model') {
        clearInput();
        STATE.currentFile = null;
      }
    },
  };
}

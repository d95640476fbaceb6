// The particle editor: the stage, the particle engine with its render styles and built-in
// shapes, the general controls, and the formations that give the particles their targets.
import * as THREE from 'three';
import { createStage } from './js/stage.js';
import { createEngine } from './js/engine.js';
import { SHAPES, SHAPE_INFO } from './js/shapes.js';
import { createPanels } from './js/panels.js';
import { createFormations } from './js/formations.js';
import { createNavigation } from './js/navigation.js';
import { createMusic } from './js/music.js';
import { createGuide } from './js/guide.js';
import { customAlert, customConfirm, customPrompt, showToast } from './js/dialogs.js';
import { createTextFormation } from './js/text-formation.js';
import { createMediaFormations } from './js/media-formations.js';
import { createModelFormation } from './js/model-formation.js';
import { createBlueprintFormation } from './js/blueprint-formation.js';
import { createDrawFormation } from './js/draw-formation.js';
import { createExportManager } from './js/export-manager.js';

const CONFIG = { count: 20000, maxSize: 70, particleSize: 0.25, hoverStrength: 0.05 };
const STATE = {
  mode: 'sphere',
  activeSimId: 'sphere',
  renderStyle: 'spark',
  autoSpin: true,
  speed: 1.0,
  simTime: 0,
  customShapes: {},
  customName: null,
  activeCustomCode: null,
  customUpdateFunction: null,
  textAnim: 'static',
  textWidthWorld: 0,
  lastDraw: null,
  videoGrid: null,
  videoPlaying: false,
  loadedModel: null,
  currentFile: null,
};

const stage = createStage(document.getElementById('canvas-container'));
const engine = createEngine(stage, CONFIG);
const panels = createPanels();
Object.defineProperty(STATE, 'customParams', { get: () => panels.controlValues(), enumerable: true });

const loader = document.getElementById('loader');
const loaderText = document.getElementById('loader-text');
const editor = {
  CONFIG,
  STATE,
  THREE,
  stage,
  engine,
  panels,
  setShape,
  resetScene,
  initParticles,
  updateNavFooter: (name) => navigation.updateNavFooter(name),
  showLoader(text) {
    if (text) loaderText.textContent = text;
    loader.classList.add('show');
  },
  hideLoader: () => loader.classList.remove('show'),
};

const formations = createFormations(editor);
editor.formations = formations;
const navigation = createNavigation(editor);
const text = createTextFormation(editor);
const media = createMediaFormations(editor);
const model = createModelFormation(editor);
const blueprint = createBlueprintFormation(editor);
const drawing = createDrawFormation(editor);
const exporter = createExportManager(editor);
createMusic();
createGuide();

// Before every new formation (STATE.mode already names it): the formation code and the
// panels go, the sources other than the new one are emptied, the particles show again.
function resetScene() {
  formations.stop();
  panels.clear();
  media.leave(STATE.mode);
  model.leave(STATE.mode);
  blueprint.leave(STATE.mode);
  engine.mesh.visible = true;
  stage.controls.autoRotate = STATE.autoSpin;
  engine.fixNonFinite();
}

function setShape(name) {
  const key = String(name);
  if (Object.prototype.hasOwnProperty.call(SHAPES, key)) {
    STATE.mode = key;
    STATE.activeSimId = key;
    resetScene();
    engine.runFormation(SHAPES[key]);
    if (SHAPE_INFO[key]) panels.setInfo(...SHAPE_INFO[key]);
  } else if (formations.isStored(key)) {
    STATE.activeSimId = 'local-' + key;
    formations.runCustom(formations.codeOf(key), key, 'local-' + key);
  } else {
    return;
  }
  navigation.updateNavFooter(key);
}

// The formation at start, or after particles were made anew without a count change.
function rebuildFormation() {
  if (STATE.mode === 'custom' && formations.isStored(STATE.customName)) setShape(STATE.customName);
  else setShape(STATE.mode);
}

// After a count change the current formation is built again on the new particles where it
// can be; the others give way to the sphere.
const COUNT_REBUILDS = {
  sphere: () => setShape('sphere'),
  cube: () => setShape('cube'),
  helix: () => setShape('helix'),
  text: () => text.processText(),
  draw: () => drawing.processDraw(),
  model: () => (STATE.currentFile ? model.processModel(STATE.currentFile) : setShape('sphere')),
};

function rebuildAfterCountChange() {
  const rebuild = COUNT_REBUILDS[STATE.mode];
  if (rebuild) rebuild();
  else setShape('sphere');
}

function initParticles(count, rebuild = rebuildFormation) {
  editor.showLoader();
  setTimeout(() => {
    CONFIG.count = count;
    engine.build(count, STATE.renderStyle);
    rebuild();
    editor.hideLoader();
  }, 100);
}

const clock = new THREE.Clock();
const BOBBING = new Set([...Object.keys(SHAPES), 'model']);
function animate() {
  requestAnimationFrame(animate);
  const delta = clock.getDelta();
  STATE.simTime += delta * STATE.speed;
  model.frame(delta);
  engine.setTime(STATE.simTime);
  if (engine.mesh && engine.mesh.visible) {
    if (STATE.mode === 'custom') formations.frame();
    media.frame();
    const textMotion = STATE.mode === 'text' ? { anim: STATE.textAnim, count: STATE.textCount } : null;
    engine.step({ time: STATE.simTime, bob: BOBBING.has(STATE.mode), text: textMotion, camera: stage.camera });
  }
  panels.placeAnnotations(stage.camera);
  stage.controls.update();
  stage.composer.render();
}

// General controls.
function slider(id, labelId, onInput, format, event = 'input') {
  const input = document.getElementById(id);
  const label = document.getElementById(labelId);
  input.addEventListener('input', () => {
    label.textContent = format(input.value);
  });
  input.addEventListener(event, () => onInput(Number(input.value)));
}

slider('count-slider', 'count-label', (count) => initParticles(count, rebuildAfterCountChange),
  (v) => Number(v).toLocaleString('en-US') + ' UNITS', 'change');
slider('speed-slider', 'speed-label', (v) => {
  STATE.speed = v;
}, (v) => Number(v).toFixed(1));
slider('bloom-slider', 'bloom-label', (v) => {
  stage.bloom.strength = v;
}, (v) => Number(v).toFixed(1));
document.getElementById('color-picker').addEventListener('input', (event) => {
  document.getElementById('color-label').textContent = event.target.value.toUpperCase();
  engine.setPlainColor(event.target.value);
});

document.querySelectorAll('.style-btn').forEach((button) => {
  button.addEventListener('click', () => {
    STATE.renderStyle = button.dataset.style;
    engine.setStyle(STATE.renderStyle);
    document.querySelectorAll('.style-btn').forEach((b) => b.classList.toggle('active', b === button));
  });
});
document.querySelectorAll('#shape-buttons .shape-btn').forEach((button) => {
  button.addEventListener('click', () => setShape(button.dataset.sim));
});

const spinBtn = document.getElementById('btn-autospin');
spinBtn.addEventListener('click', () => {
  STATE.autoSpin = !STATE.autoSpin;
  stage.controls.autoRotate = STATE.autoSpin;
  spinBtn.classList.toggle('active', STATE.autoSpin);
});
document.getElementById('sidebar-toggle').addEventListener('click', () => {
  document.getElementById('sidebar').classList.toggle('collapsed');
});

// What the other scripts of the editor, and anyone inspecting it, reach.
Object.assign(window, {
  CONFIG,
  STATE,
  THREE,
  scene: stage.scene,
  camera: stage.camera,
  renderer: stage.renderer,
  composer: stage.composer,
  initParticles,
  setShape,
  resetScene,
  updateNavFooter: editor.updateNavFooter,
  customAlert,
  customConfirm,
  customPrompt,
  showToast,
  addControl: panels.addControl,
  addDropdown: panels.addDropdown,
  setInfo: panels.setInfo,
  annotate: panels.annotate,
  runCustom: formations.runCustom,
  validateUserCode: formations.validateUserCode,
  processText: text.processText,
  processImage: media.processImage,
  processVideo: media.processVideo,
  mapToGrid: media.mapToGrid,
  processModel: model.processModel,
  processBlueprint: blueprint.processBlueprint,
  BP_STATE: blueprint.BP_STATE,
  processDraw: drawing.processDraw,
  updateDrawLive: drawing.updateDrawLive,
  saveAsWallpaper: exporter.saveAsWallpaper,
  getExportCode: exporter.getExportCode,
  getExportSettings: exporter.getExportSettings,
});
Object.defineProperty(window, 'mesh', { get: () => engine.mesh });
Object.defineProperty(window, 'particles', { get: () => engine });

initParticles(20000);
animate();

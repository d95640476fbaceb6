// Saving the formation on screen as a particle wallpaper: the formation as code, a
// stand-alone page that draws it (running the code the way the editor does, in a worker of
// its own opaque-origin frame), and a record in the particle page's list.
import { styleCode, VERTEX } from './render-styles.js';
import { SHAPES, sphere } from './shapes.js';
import { fieldOfView } from './camera-fit.js';
import { runtimeScript, runtimePolicy, scriptLiteral, FORMATION_LIMIT_MS, FORMATION_START_MS, LIBRARY_PATH } from './formation-runtime.js';
import { customAlert, customPrompt, showToast } from './dialogs.js';

const LIST_KEY = 'particle_wallpapers';
const STATIC_MODES = ['draw', 'text', 'image', 'model', 'blueprint'];
// The saved wallpapers may fill this much of the storage that every page of ours shares
// (characters of the list's text, about 4 MB), so a few large ones cannot crowd out the
// others' settings.
const STORAGE_LIMIT = 2000000;

const FALLBACK_CODE = [
  'const t = time + 0.0001 * i;',
  'target.set(30 * Math.cos(3 * t), 30 * Math.sin(2 * t), 30 * Math.sin(5 * t));',
  'color.setHSL(i / count, 1, 0.5);',
].join('\n');

const hundredths = (v) => String(Math.round(v * 100) / 100);

export function createExportManager(editor) {
  const { STATE, CONFIG, engine, panels } = editor;

  function positionTable() {
    const p = new Array(3 * engine.count);
    for (let k = 0; k < p.length; k++) p[k] = hundredths(engine.target[k]);
    return p.join(',');
  }

  function colourTable() {
    const c = new Array(3 * engine.count);
    for (let k = 0; k < c.length; k++) c[k] = String(Math.round(Math.min(1, Math.max(0, engine.colors[k])) * 255));
    return c.join(',');
  }

  // The tables are built once per page, on the formation's own store (`this`).
  function staticCode() {
    return '// STATIC FORMATION EXPORT\n' +
      'const table = this.table || (this.table = { p: [' + positionTable() + '], c: [' + colourTable() + '] });\n' +
      'target.set(table.p[3 * i], table.p[3 * i + 1], table.p[3 * i + 2]);\n' +
      'color.setRGB(table.c[3 * i] / 255, table.c[3 * i + 1] / 255, table.c[3 * i + 2] / 255);';
  }

  // Formation code sees no video element, so a saved video formation keeps its grid in black.
  function videoCode() {
    return '// VIDEO FORMATION EXPORT\n' +
      'const table = this.table || (this.table = { p: [' + positionTable() + '] });\n' +
      'target.set(table.p[3 * i], table.p[3 * i + 1], table.p[3 * i + 2]);\n' +
      'color.setRGB(0, 0, 0);';
  }

  function shapeCode(name) {
    return 'const shape = this.shape || (this.shape = ' + SHAPES[name].toString() + ');\nshape(i, count, target, color);';
  }

  function getExportCode() {
    const { mode } = STATE;
    if (mode === 'custom' && STATE.activeCustomCode) return STATE.activeCustomCode;
    if (STATIC_MODES.includes(mode)) return staticCode();
    if (mode === 'video' && STATE.videoGrid) return videoCode();
    if (Object.prototype.hasOwnProperty.call(SHAPES, mode)) return shapeCode(mode);
    return FALLBACK_CODE;
  }

  function getExportSettings() {
    const style = STATE.renderStyle || 'spark';
    return {
      count: CONFIG.count || 20000,
      speed: STATE.speed === undefined ? 1.0 : STATE.speed,
      autoSpin: STATE.autoSpin === undefined ? true : STATE.autoSpin,
      renderStyle: style,
      ...styleCode(style),
      customParams: panels.controlValues(),
    };
  }

  function saveAsWallpaper() {
    return save().catch((error) => customAlert('保存壁纸失败: ' + PageErrors.shown(error, '浏览器存储空间已满'), '错误'));
  }

  // The kept wallpapers; a list that does not read as one fails in the page's words.
  function storedList() {
    const stored = localStorage.getItem(LIST_KEY);
    let list = [];
    try {
      list = stored ? JSON.parse(stored) : [];
    } catch (error) {
      console.error('壁纸列表无法读取:', error);
      list = null;
    }
    if (!Array.isArray(list)) throw PageErrors.error('壁纸列表已损坏');
    return list;
  }

  async function save() {
    const name = await customPrompt('请输入壁纸名称', STATE.customName || '我的粒子壁纸', '保存壁纸');
    if (name === null || name.trim() === '') return;
    const desc = (await customPrompt('请输入壁纸描述（可选）', '', '保存壁纸')) || '';
    const code = getExportCode();
    const settings = getExportSettings();
    const list = storedList();
    // Two saves within one millisecond still get ids of their own.
    let stamp = Date.now();
    while (list.some((w) => w && w.id === 'wallpaper_' + stamp)) stamp++;
    const record = {
      id: 'wallpaper_' + stamp,
      name,
      desc: desc || '自定义粒子壁纸',
      type: settings.renderStyle,
      color: document.getElementById('color-picker').value.toUpperCase() || '#4ECDC4',
      htmlContent: EXPORT_TEMPLATES.vanilla(code, settings),
      config: {
        visualStyle: settings.renderStyle,
        particleCount: CONFIG.count,
        particleSize: CONFIG.particleSize,
        bgColor: '#000000',
        mode: STATE.mode,
        customCode: STATE.mode === 'custom' ? STATE.activeCustomCode : null,
        simTime: STATE.simTime,
        exportSettings: settings,
        // A table formation's code lives in the page only, so its tables are stored once.
        exportCode: code.startsWith('// STATIC') || code.startsWith('// VIDEO') ? null : code,
      },
      createdAt: new Date().toISOString(),
    };
    list.push(record);
    const text = JSON.stringify(list);
    if (text.length > STORAGE_LIMIT) {
      throw PageErrors.error('粒子壁纸占用的存储空间将超过上限（约 4 MB），请先在粒子壁纸页删除一些壁纸');
    }
    localStorage.setItem(LIST_KEY, text);
    // The change signal for other documents of ours is the id; the wallpaper is stored
    // whatever becomes of it.
    try {
      localStorage.setItem('new_particle_wallpaper', record.id);
      localStorage.removeItem('new_particle_wallpaper');
    } catch (error) {
      console.error('通知壁纸列表失败:', error);
    }
    showToast('壁纸已保存成功！');
    return record;
  }

  function backToParticleHome() {
    window.location.href = '../particle/index.html';
  }

  document.getElementById('btn-save').addEventListener('click', saveAsWallpaper);
  document.getElementById('btn-home').addEventListener('click', backToParticleHome);
  return { saveAsWallpaper, getExportCode, getExportSettings, backToParticleHome };
}

// The stand-alone page of a saved wallpaper. It is shown in a frame of an opaque origin;
// its library comes from beside the page that frames it.
const EXPORT_TEMPLATES = {
  vanilla(code, settings) {
    return `<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Particles Swarm Export</title>
<style>html, body { margin: 0; width: 100%; height: 100%; overflow: hidden; background: #000000; }</style>
<script>
(function () {
  const policy = document.createElement('meta');
  policy.httpEquiv = 'Content-Security-Policy';
  policy.content = (${runtimePolicy.toString()})([new URL('../vendor/three/', document.baseURI).href]);
  document.head.appendChild(policy);
})();
</script>
<script type="importmap">
{ "imports": { "three": "../vendor/three/three.module.js", "three/addons/": "../vendor/three/addons/" } }
</script>
</head>
<body>
<script>
${runtimeScript()}</script>
<script type="module">
import * as THREE from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { EffectComposer } from 'three/addons/postprocessing/EffectComposer.js';
import { RenderPass } from 'three/addons/postprocessing/RenderPass.js';
import { UnrealBloomPass } from 'three/addons/postprocessing/UnrealBloomPass.js';

const COUNT = ${Number(settings.count)};
const SPEED = ${Number(settings.speed)};
const AUTO_SPIN = ${settings.autoSpin ? 'true' : 'false'};
const PARAMS = ${scriptLiteral(JSON.stringify(settings.customParams || {}))};
const CODE = ${scriptLiteral(code)};
const VERTEX = ${scriptLiteral(JSON.stringify(VERTEX))};
const sphere = ${sphere.toString()};
const fieldOfView = ${fieldOfView.toString()};

const scene = new THREE.Scene();
scene.fog = new THREE.FogExp2(0x000000, 0.01);
const camera = new THREE.PerspectiveCamera(fieldOfView(60, window.innerWidth / window.innerHeight), window.innerWidth / window.innerHeight, 0.1, 2000);
camera.position.set(0, 0, 100);
const renderer = new THREE.WebGLRenderer({ antialias: true, powerPreference: 'high-performance' });
renderer.setSize(window.innerWidth, window.innerHeight);
document.body.appendChild(renderer.domElement);
const controls = new OrbitControls(camera, renderer.domElement);
controls.enableDamping = true;
controls.autoRotate = AUTO_SPIN;
controls.autoRotateSpeed = 2.0;
const composer = new EffectComposer(renderer);
composer.addPass(new RenderPass(scene, camera));
composer.addPass(new UnrealBloomPass(new THREE.Vector2(window.innerWidth, window.innerHeight), 1.8, 0.4, 0));

const geometry = (${settings.geoCode})(THREE);
const material = (${settings.matCode})(THREE, JSON.parse(VERTEX));
const mesh = new THREE.InstancedMesh(geometry, material, COUNT);
mesh.instanceMatrix.setUsage(THREE.DynamicDrawUsage);
mesh.frustumCulled = false;
const current = new Float32Array(3 * COUNT);
const target = new Float32Array(3 * COUNT);
const colors = new Float32Array(3 * COUNT);
const start = new THREE.Color(0x00ff88);
for (let i = 0; i < COUNT; i++) {
  for (let a = 0; a < 3; a++) {
    current[3 * i + a] = Math.random() * 100 - 50;
    target[3 * i + a] = current[3 * i + a];
  }
  colors[3 * i] = start.r;
  colors[3 * i + 1] = start.g;
  colors[3 * i + 2] = start.b;
}
mesh.instanceColor = new THREE.InstancedBufferAttribute(colors, 3);
mesh.instanceColor.setUsage(THREE.DynamicDrawUsage);
scene.add(mesh);
// Where the particles stand and head, and the camera they are seen through, for whoever
// inspects the page.
window.swarm = { current, target, colors, camera };

// The formation runs in a worker of this page; code that fails or hangs gives way to the sphere.
const host = formationHost(FORMATION_WORKER, new URL(${scriptLiteral(LIBRARY_PATH)}, document.baseURI).href, ${FORMATION_LIMIT_MS}, ${FORMATION_START_MS});
const params = JSON.parse(PARAMS);
let running = false;
let inFlight = false;
let positionsBuffer = new Float32Array(3 * COUNT);
let coloursBuffer = new Float32Array(3 * COUNT);
function fallBack(reason) {
  running = false;
  console.error('Formation stopped (' + reason + '); showing the sphere.');
  const v = new THREE.Vector3();
  const c = new THREE.Color();
  for (let i = 0; i < COUNT; i++) {
    sphere(i, COUNT, v, c);
    target[3 * i] = v.x;
    target[3 * i + 1] = v.y;
    target[3 * i + 2] = v.z;
    colors[3 * i] = c.r;
    colors[3 * i + 1] = c.g;
    colors[3 * i + 2] = c.b;
  }
  mesh.instanceColor.needsUpdate = true;
}
const failure = (reply) => (reply.timeout ? 'no answer within ${FORMATION_LIMIT_MS} ms' : String(reply.message));
// One missed answer is not a hang (a busy or sleeping machine): the formation starts again
// after a pause. Code that misses again and again within a while of starting stays stopped,
// and so does code that throws.
const RETRY_MS = 5000;
const MISSES_ALLOWED = 3;
const STEADY_MS = 60000;
let misses = 0;
let runningSince = 0;
function startFormation() {
  host.request({ type: 'compile', code: CODE }).then((reply) => {
    if (reply.ok) {
      running = true;
      runningSince = performance.now();
    } else {
      stopFormation(reply);
    }
  });
}
function stopFormation(reply) {
  fallBack(failure(reply));
  const steady = runningSince > 0 && performance.now() - runningSince >= STEADY_MS;
  runningSince = 0;
  if (!reply.timeout) return;
  misses = steady ? 1 : misses + 1;
  if (misses < MISSES_ALLOWED) {
    setTimeout(() => {
      console.log('Formation starting again.');
      startFormation();
    }, RETRY_MS);
  }
}
startFormation();
const whole = (b) => b instanceof ArrayBuffer && b.byteLength === 12 * COUNT;
function pump(time) {
  if (!running || inFlight) return;
  inFlight = true;
  const msg = { type: 'frame', count: COUNT, time, params, resetColor: false, positions: positionsBuffer.buffer, colors: coloursBuffer.buffer };
  host.request(msg, [msg.positions, msg.colors]).then((reply) => {
    inFlight = false;
    const fresh = whole(reply.positions) && whole(reply.colors);
    positionsBuffer = fresh ? new Float32Array(reply.positions) : new Float32Array(3 * COUNT);
    coloursBuffer = fresh ? new Float32Array(reply.colors) : new Float32Array(3 * COUNT);
    if (!running) return;
    if (!reply.ok) {
      stopFormation(reply);
    } else if (fresh) {
      target.set(positionsBuffer);
      colors.set(coloursBuffer);
      mesh.instanceColor.needsUpdate = true;
    }
  });
}

const began = performance.now();
const m = mesh.instanceMatrix.array;
function frame() {
  requestAnimationFrame(frame);
  const time = ((performance.now() - began) / 1000) * SPEED;
  if (material.uniforms && material.uniforms.time) material.uniforms.time.value = time;
  controls.update();
  pump(time);
  for (let i = 0; i < COUNT; i++) {
    for (let a = 0; a < 3; a++) {
      const k = 3 * i + a;
      if (!Number.isFinite(target[k])) target[k] = 0;
      current[k] += (target[k] - current[k]) * 0.1;
      if (!Number.isFinite(current[k])) current[k] = 0;
      m[16 * i + 12 + a] = current[k];
    }
  }
  mesh.instanceMatrix.needsUpdate = true;
  composer.render();
}
window.addEventListener('resize', () => {
  camera.aspect = window.innerWidth / window.innerHeight;
  camera.fov = fieldOfView(60, camera.aspect);
  camera.updateProjectionMatrix();
  renderer.setSize(window.innerWidth, window.innerHeight);
  composer.setSize(window.innerWidth, window.innerHeight);
});
frame();
</script>
</body>
</html>
`;
  },
};

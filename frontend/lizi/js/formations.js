// User formation code in the editor: the store of named formations, the gate before
// storing, running the current formation frame by frame in the sandbox, and what its
// answers may change (targets, colours, the panels).
import { createSandbox } from './formation-sandbox.js';
import { TIMEOUT_TEXT } from './formation-runtime.js';
import { forbiddenLabel, EMPTY_REASON, forbiddenReason, dryRunReason } from './formation-gate.js';
import { customAlert, showToast } from './dialogs.js';

const STORE_KEY = 'particles_shapes';

function readStore() {
  try {
    const stored = JSON.parse(localStorage.getItem(STORE_KEY) || '{}');
    return stored && typeof stored === 'object' && !Array.isArray(stored) ? stored : {};
  } catch (error) {
    console.error('读取本地形态失败:', error);
    return {};
  }
}

const has = (object, key) => Object.prototype.hasOwnProperty.call(object, key);
const finite = (...values) => values.every((v) => Number.isFinite(v));

export function createFormations(editor) {
  const { STATE, CONFIG, engine, panels } = editor;
  const runner = createSandbox();
  let gate = null;
  // Each formation run has its number; answers for an earlier one are dropped.
  let generation = 0;
  let inFlight = false;
  let positions = null;
  let colors = null;
  STATE.customShapes = readStore();

  function writeStore() {
    try {
      localStorage.setItem(STORE_KEY, JSON.stringify(STATE.customShapes));
    } catch (error) {
      showToast('保存失败: ' + PageErrors.shown(error, '浏览器存储空间已满'));
    }
  }

  // Code leaves the editor here: the running formation stops taking frames.
  function stop() {
    generation++;
    STATE.customUpdateFunction = null;
  }

  async function runCustom(code, name, id) {
    // The reset stops the formation that ran before.
    editor.resetScene();
    const run = generation;
    const reply = await runner.request({ type: 'compile', code: String(code) });
    if (run !== generation) return;
    if (!reply.ok) {
      console.error('代码错误:', reply.timeout ? TIMEOUT_TEXT : reply.message);
      customAlert('代码错误', '错误');
      return;
    }
    STATE.customUpdateFunction = { run };
    STATE.mode = 'custom';
    STATE.customName = name;
    STATE.activeCustomCode = code;
    STATE.activeSimId = id || name;
    editor.updateNavFooter(name);
  }

  function fail(reply) {
    const message = reply.timeout ? TIMEOUT_TEXT : String(reply.message);
    console.error('CUSTOM KERNEL ERROR:', message);
    customAlert('自定义代码运行时错误：' + message + ' 模拟已恢复。', '错误');
    stop();
    editor.setShape('sphere');
  }

  const whole = (returned) => returned instanceof ArrayBuffer && returned.byteLength === 12 * CONFIG.count;

  function apply(reply, fresh) {
    const n = engine.count;
    if (fresh && positions.length === 3 * n) {
      for (let i = 0; i < n; i++) engine.setTarget(i, positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]);
      engine.colors.set(colors);
      engine.colorsChanged();
    }
    if (Array.isArray(reply.info) && reply.info.length === 2) panels.setInfo(String(reply.info[0]), String(reply.info[1]));
    for (const c of Array.isArray(reply.controls) ? reply.controls : []) {
      if (Array.isArray(c) && finite(c[2], c[3], c[4])) panels.addControl(String(c[0]), String(c[1]), c[2], c[3], c[4]);
    }
    for (const a of Array.isArray(reply.notes) ? reply.notes : []) {
      if (Array.isArray(a) && Array.isArray(a[1]) && finite(a[1][0], a[1][1], a[1][2])) {
        panels.annotate(String(a[0]), { x: a[1][0], y: a[1][1], z: a[1][2] }, String(a[1][3]));
      }
    }
  }

  // Once per display frame while a formation runs: one request in flight at a time; the
  // particles glide on towards the last answer meanwhile.
  function frame() {
    if (inFlight || !STATE.customUpdateFunction) return;
    const run = generation;
    if (!positions || positions.length !== 3 * CONFIG.count) positions = new Float32Array(3 * CONFIG.count);
    if (!colors || colors.length !== 3 * CONFIG.count) colors = new Float32Array(3 * CONFIG.count);
    const msg = {
      type: 'frame',
      count: CONFIG.count,
      time: STATE.simTime,
      params: panels.controlValues(),
      resetColor: true,
      positions: positions.buffer,
      colors: colors.buffer,
    };
    inFlight = true;
    runner.request(msg, [msg.positions, msg.colors]).then((reply) => {
      inFlight = false;
      const fresh = whole(reply.positions) && whole(reply.colors);
      positions = fresh ? new Float32Array(reply.positions) : new Float32Array(3 * CONFIG.count);
      colors = fresh ? new Float32Array(reply.colors) : new Float32Array(3 * CONFIG.count);
      if (run !== generation) return;
      if (!reply.ok) fail(reply);
      else apply(reply, fresh);
    });
  }

  async function validateUserCode(code) {
    if (!code || !String(code).trim()) return { ok: false, reason: EMPTY_REASON };
    const label = forbiddenLabel(code);
    if (label) return { ok: false, reason: forbiddenReason(label) };
    // Its own sandbox, so a dry run that hangs never ends the running formation.
    if (!gate) gate = createSandbox();
    const reply = await gate.request({ type: 'dryRun', code: String(code) });
    if (!reply.ok) return { ok: false, reason: dryRunReason(reply.timeout ? TIMEOUT_TEXT : String(reply.message)) };
    return { ok: true };
  }

  const nameInput = document.getElementById('custom-name');
  const codeInput = document.getElementById('custom-code');
  const list = document.getElementById('custom-list');

  async function addCustomFormation() {
    const name = nameInput.value.trim();
    const code = codeInput.value;
    if (!name || !code) return;
    const verdict = await validateUserCode(code);
    if (!verdict.ok) {
      customAlert('无法保存 — 代码未通过安全检查：' + verdict.reason, '安全警告');
      return;
    }
    const key = name.toUpperCase();
    STATE.customShapes[key] = code;
    writeStore();
    renderList();
    editor.setShape(key);
  }

  function deleteCustom(name) {
    delete STATE.customShapes[name];
    writeStore();
    renderList();
  }

  function copyCustom(name, code) {
    if (code === undefined || code === null) {
      window.alert('错误：未找到 ' + name + ' 的代码');
      return;
    }
    nameInput.value = name;
    codeInput.value = code;
  }

  function renderList() {
    list.textContent = '';
    for (const name of Object.keys(STATE.customShapes)) {
      const row = document.createElement('div');
      row.className = 'custom-row';
      const run = document.createElement('button');
      run.className = 'run shape-btn';
      run.dataset.sim = 'local-' + name;
      run.textContent = name;
      run.addEventListener('click', () => editor.setShape(name));
      const copy = document.createElement('button');
      copy.textContent = '复制';
      copy.addEventListener('click', () => copyCustom(name, has(STATE.customShapes, name) ? STATE.customShapes[name] : null));
      const remove = document.createElement('button');
      remove.textContent = '删除';
      remove.addEventListener('click', () => deleteCustom(name));
      row.append(run, copy, remove);
      list.appendChild(row);
    }
  }

  document.getElementById('btn-add-custom').addEventListener('click', addCustomFormation);
  renderList();

  return {
    runCustom,
    stop,
    frame,
    validateUserCode,
    addCustomFormation,
    deleteCustom,
    copyCustom,
    isStored: (name) => has(STATE.customShapes, name),
    codeOf: (name) => (has(STATE.customShapes, name) ? STATE.customShapes[name] : null),
  };
}

// Formation code is code a user pastes from anywhere, so it never runs in our origin: it
// runs in a worker created inside a document of an opaque origin (the editor's sandboxed
// frame, or a saved wallpaper's own frame). That document's policy lets it load the
// library's module file and nothing else (no network), the origin gives it no storage and
// no page API, and a watchdog ends a worker that does not answer in time. The program's
// engine runs a sandboxed frame on its parent's thread, which is why the code runs in a
// worker and not in the frame itself.
//
// formationWorker and formationHost travel into those documents as text: they close over
// nothing.

export const FORMATION_LIMIT_MS = 1000;
// How long a request may wait for the worker to take it up (a busy machine).
export const FORMATION_START_MS = 5000;
export const TIMEOUT_TEXT = '代码超过 1 秒没有返回，已被终止';
// The library file beside our pages, as a page of the editor or the display addresses it.
export const LIBRARY_PATH = '../vendor/three/three.module.js';

// The worker. Messages: init {threeUrl}; compile {code}; dryRun {code}; frame {count, time,
// params, resetColor, positions, colors}. Each is answered {id, type, ok, message?, ...}.
export function formationWorker() {
  'use strict';
  const PARAMS = ['i', 'count', 'target', 'color', 'THREE', 'time', 'setInfo', 'annotate', 'addControl'];
  // What the code could reach the network or storage with; the document's policy blocks
  // them already, and they go besides.
  const REMOVED = ['fetch', 'XMLHttpRequest', 'WebSocket', 'EventSource', 'importScripts', 'Worker', 'SharedWorker',
    'indexedDB', 'caches', 'BroadcastChannel', 'WebTransport'];
  const post = self.postMessage.bind(self);
  let THREE = null;
  let started = null;
  let formation = null;

  function init(url) {
    started = import(url).then((library) => {
      THREE = library;
      // From the global object and every object it inherits from.
      for (let scope = self; scope && scope !== Object.prototype; scope = Object.getPrototypeOf(scope)) {
        for (const name of REMOVED) {
          try {
            if (Object.prototype.hasOwnProperty.call(scope, name)) delete scope[name];
          } catch (e) {
            // a property that cannot go stays behind the policy
          }
        }
      }
    });
    return started;
  }

  const compile = (code) => new Function(...PARAMS, code);

  function messageOf(error) {
    return error && error.message !== undefined ? String(error.message) : String(error);
  }

  // Once, with stand-ins that do nothing, so broken code is caught before it is stored.
  function dryRun(code) {
    const fn = compile(code);
    const target = { x: 0, y: 0, z: 0, set() { return this; }, copy() { return this; } };
    const color = { r: 1, g: 1, b: 1, setHex() { return this; }, setHSL() { return this; }, setRGB() { return this; }, set() { return this; } };
    const library = {
      Vector3: function Vector3() { return target; },
      Color: function Color() { return color; },
      MathUtils: THREE.MathUtils,
    };
    fn.call({}, 0, 100, target, color, library, 0, () => {}, () => {}, (id, label, min, max, value) => value);
  }

  function runFrame(msg) {
    const f = formation;
    if (!f) throw new Error('no formation');
    const count = msg.count;
    const positions = new Float32Array(msg.positions);
    const colors = new Float32Array(msg.colors);
    const params = msg.params || {};
    for (const id of Object.keys(params)) f.known.set(id, Number(params[id]));
    const controls = [];
    const notes = new Map();
    let info = null;
    const setInfo = (title, desc) => {
      info = [String(title), desc === undefined || desc === null ? '' : String(desc)];
    };
    const annotate = (id, p, label) => {
      notes.set(String(id), [Number(p.x), Number(p.y), Number(p.z), String(label)]);
    };
    const addControl = (id, label, min, max, value) => {
      const key = String(id);
      if (!f.known.has(key)) {
        f.known.set(key, Number(value));
        controls.push([key, String(label), Number(min), Number(max), Number(value)]);
      }
      return f.known.get(key);
    };
    const target = f.target;
    const color = f.color;
    for (let i = 0; i < count; i++) {
      if (msg.resetColor) color.setRGB(1, 1, 1);
      f.fn.call(f.store, i, count, target, color, THREE, msg.time, setInfo, annotate, addControl);
      positions[3 * i] = target.x;
      positions[3 * i + 1] = target.y;
      positions[3 * i + 2] = target.z;
      colors[3 * i] = color.r;
      colors[3 * i + 1] = color.g;
      colors[3 * i + 2] = color.b;
    }
    return { positions: positions.buffer, colors: colors.buffer, info, notes: Array.from(notes), controls };
  }

  self.onmessage = async (event) => {
    const msg = event.data || {};
    const reply = { id: msg.id, type: msg.type, ok: true };
    let transfer = [];
    try {
      if (msg.type === 'init') {
        await init(msg.threeUrl);
      } else {
        await started;
        // The watchdog counts from here, not from when the request was sent.
        post({ id: msg.id, started: true });
        if (msg.type === 'compile') {
          formation = { fn: compile(msg.code), store: {}, known: new Map(), target: new THREE.Vector3(), color: new THREE.Color() };
        } else if (msg.type === 'dryRun') {
          dryRun(msg.code);
        } else if (msg.type === 'frame') {
          Object.assign(reply, runFrame(msg));
          transfer = [reply.positions, reply.colors];
        }
      }
    } catch (error) {
      reply.ok = false;
      reply.message = messageOf(error);
      if (msg.type === 'frame') {
        reply.positions = msg.positions;
        reply.colors = msg.colors;
        transfer = [msg.positions, msg.colors].filter((b) => b instanceof ArrayBuffer && b.byteLength > 0);
      }
    }
    post(reply, transfer);
  };
}

// Inside the opaque-origin document: starts the worker and answers each request. The
// worker says when it starts a call; a call that has not answered limitMs after that is
// ended: the worker is terminated, a fresh one started, and the request (and any queued
// behind it) answered {ok: false, timeout: true}. A request the worker has not even
// started startMs after it was sent counts as stuck too (the worker may be spinning in
// code that ran after a forged answer).
export function formationHost(workerSource, threeUrl, limitMs, startMs) {
  let worker = null;
  let workerUrl = null;
  let ready = null;
  let nextId = 1;
  const pending = new Map();

  function start() {
    if (worker) worker.terminate();
    if (workerUrl) URL.revokeObjectURL(workerUrl);
    workerUrl = URL.createObjectURL(new Blob([workerSource], { type: 'text/javascript' }));
    worker = new Worker(workerUrl);
    worker.onmessage = (event) => {
      const reply = event.data;
      const entry = reply && pending.get(reply.id);
      if (!entry) return;
      if (reply.started === true) {
        // Only the first notice counts: the code itself may post more.
        if (entry.running) return;
        entry.running = true;
        clearTimeout(entry.timer);
        entry.timer = setTimeout(timedOut, limitMs);
        return;
      }
      pending.delete(reply.id);
      clearTimeout(entry.timer);
      entry.resolve(reply);
    };
    const id = nextId++;
    ready = new Promise((resolve) => pending.set(id, { resolve, timer: null, running: true }));
    worker.postMessage({ id, type: 'init', threeUrl });
  }

  function timedOut() {
    const stuck = Array.from(pending.values());
    pending.clear();
    start();
    for (const entry of stuck) {
      clearTimeout(entry.timer);
      entry.resolve({ ok: false, timeout: true });
    }
  }

  function request(msg, transfer) {
    return ready.then(() => new Promise((resolve) => {
      const id = nextId++;
      pending.set(id, { resolve, timer: setTimeout(timedOut, startMs), running: false });
      worker.postMessage(Object.assign({}, msg, { id }), transfer || []);
    }));
  }

  start();
  // ready(): resolves once the first worker has its library.
  return { request, ready: () => ready };
}

// A string as a script literal that no "</script>" inside can end.
export function scriptLiteral(text) {
  return JSON.stringify(text).replace(/</g, '\\u003c');
}

// The definitions a document of the formation runtime starts its script with.
export function runtimeScript() {
  return 'const FORMATION_WORKER = ' + scriptLiteral('(' + formationWorker.toString() + ')();') + ';\n' +
    'const formationHost = ' + formationHost.toString() + ';\n';
}

// The policy of such a document: its own inline script and style, the worker from a blob,
// the code's compilation, the given library addresses, and nothing else.
export function runtimePolicy(sources) {
  return "default-src 'none'; script-src 'unsafe-inline' 'unsafe-eval' blob: " + sources.join(' ') +
    "; worker-src blob:; style-src 'unsafe-inline'; connect-src 'none'";
}

// The editor's sandboxed frame: relays its parent's requests to the worker and back.
export function sandboxDocument(threeUrl) {
  const relay = `
const host = formationHost(FORMATION_WORKER, ${scriptLiteral(threeUrl)}, ${FORMATION_LIMIT_MS}, ${FORMATION_START_MS});
host.ready().then(() => parent.postMessage({ ready: true }, '*'));
const buffers = (m) => [m.positions, m.colors].filter((b) => b instanceof ArrayBuffer && b.byteLength > 0);
addEventListener('message', (event) => {
  if (event.source !== parent || !event.data || typeof event.data !== 'object') return;
  const msg = event.data;
  host.request(msg, buffers(msg)).then((reply) => {
    const answer = reply && typeof reply === 'object' ? reply : { ok: false, message: 'no answer' };
    answer.id = msg.id;
    try {
      parent.postMessage(answer, '*', buffers(answer));
    } catch (error) {
      parent.postMessage({ id: msg.id, ok: false, message: String(error && error.message) }, '*');
    }
  });
});`;
  return '<!DOCTYPE html><html><head><meta charset="utf-8">' +
    '<meta http-equiv="Content-Security-Policy" content="' + runtimePolicy([threeUrl]).replace(/"/g, '&quot;') + '">' +
    '</head><body><script>\n' + runtimeScript() + relay + '\n</script></body></html>';
}

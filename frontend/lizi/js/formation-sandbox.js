// The editor's side of the formation runtime: a hidden frame of an opaque origin
// (sandbox without same-origin) holding the worker, and requests to it. Answers are
// outside data: callers check every field they use.
import { sandboxDocument, LIBRARY_PATH } from './formation-runtime.js';

// Should the frame itself stop answering (its watchdog answers for a stuck worker), the
// request fails after this long and the frame is built anew.
const BACKSTOP_MS = 10000;

export function createSandbox() {
  const threeUrl = new URL(LIBRARY_PATH, document.baseURI).href;
  let frame = null;
  let loaded = null;
  let markReady = null;
  let nextId = 1;
  const pending = new Map();

  function build() {
    if (frame) frame.remove();
    for (const entry of pending.values()) {
      clearTimeout(entry.timer);
      entry.resolve({ ok: false, message: 'sandbox restarted' });
    }
    pending.clear();
    frame = document.createElement('iframe');
    frame.setAttribute('sandbox', 'allow-scripts');
    frame.setAttribute('aria-hidden', 'true');
    frame.style.display = 'none';
    frame.srcdoc = sandboxDocument(threeUrl);
    // Requests go out once the frame's worker has its library, so the backstop never
    // counts the worker's start-up.
    loaded = new Promise((resolve) => {
      markReady = resolve;
    });
    document.body.appendChild(frame);
  }

  window.addEventListener('message', (event) => {
    if (!frame || event.source !== frame.contentWindow) return;
    const reply = event.data;
    // The frame's own notice carries no id; relayed answers always do.
    if (reply && reply.ready === true && reply.id === undefined) {
      markReady();
      return;
    }
    const entry = reply && typeof reply === 'object' ? pending.get(reply.id) : null;
    if (!entry) return;
    pending.delete(reply.id);
    clearTimeout(entry.timer);
    entry.resolve(reply);
  });

  // Resolves with the worker's answer ({ok, message?, timeout?, ...}); never rejects.
  async function request(msg, transfer = []) {
    await loaded;
    return new Promise((resolve) => {
      const id = nextId++;
      const timer = setTimeout(() => {
        pending.delete(id);
        resolve({ ok: false, timeout: true });
        build();
      }, BACKSTOP_MS);
      pending.set(id, { resolve, timer });
      frame.contentWindow.postMessage({ ...msg, id }, '*', transfer);
    });
  }

  build();
  return { request };
}

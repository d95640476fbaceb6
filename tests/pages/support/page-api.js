'use strict';
// A test double of the page API that the program injects at document creation into every
// frame of its own origin (and into nothing else). Calls from every frame reach one Node-side
// object that records them and answers with the program's contract: a command resolves with
// a JSON value or rejects with a plain string; event handlers get {event, payload}; listeners
// are kept per frame, so a frame that is reloaded has to listen again.

function pageSide([origin, settings]) {
  if (location.origin !== origin) return;
  // As in the program: a frame whose top page is not ours, or that cannot reach it (a
  // sandboxed frame without an origin), gets no API.
  try {
    if (window.top !== window && window.top.location.origin !== origin) return;
  } catch {
    return;
  }
  const listeners = new Map();
  // How many answers of each command this frame has taken, for tests that wait on them.
  const taken = (window.__velmoraTestTaken = {});
  const call = (kind, name, args) =>
    window.__velmoraTestCall(kind, name, args === undefined ? null : args).then((answer) => {
      taken[name] = (taken[name] || 0) + 1;
      if (answer.ok) return answer.value;
      throw answer.error;
    });
  window.__velmoraTestDeliver = (name, payload) => {
    for (const handler of [...(listeners.get(name) || [])]) {
      handler({ event: name, id: 0, payload });
    }
    return (listeners.get(name) || []).length;
  };
  const api = {
    core: {
      invoke: (cmd, args) => call('invoke', String(cmd), args === undefined || args === null ? {} : args),
      convertFileSrc: (path) => {
        if (window.__velmoraTestConvertThrows) throw new Error(window.__velmoraTestConvertThrows);
        return 'asset://localhost/' + encodeURIComponent(path);
      },
    },
    event: {
      listen: (name, handler) =>
        call('builtin', 'event.listen', { event: name }).then(() => {
          if (!listeners.has(name)) listeners.set(name, []);
          listeners.get(name).push(handler);
          return () => api.event.unlisten(name, handler);
        }),
      emit: (name, payload) =>
        call('builtin', 'event.emit', { event: String(name), payload: payload === undefined ? null : payload }).then(() => undefined),
      unlisten: (name, handler) =>
        call('builtin', 'event.unlisten', { event: name }).then(() => {
          const list = listeners.get(name) || [];
          const i = list.indexOf(handler);
          if (i >= 0) list.splice(i, 1);
        }),
    },
    // The program hands every page the hosts and keys of the outside services.
    settings: { ...settings },
    // Arguments go over the wire in the program's own form: dialog options filled in,
    // file bytes as Base64.
    dialog: {
      open: (o) => {
        o = o && typeof o === 'object' ? o : {};
        return call('builtin', 'dialog.open', {
          multiple: !!o.multiple, directory: !!o.directory, filters: o.filters || [],
          defaultPath: o.defaultPath || null, title: o.title || null,
        });
      },
      save: (o) => {
        o = o && typeof o === 'object' ? o : {};
        return call('builtin', 'dialog.save', { filters: o.filters || [], defaultPath: o.defaultPath || null, title: o.title || null });
      },
      confirm: (message, o) => {
        o = typeof o === 'string' ? { title: o } : o && typeof o === 'object' ? o : {};
        return call('builtin', 'dialog.message', { message: String(message), title: o.title || null, kind: o.kind || 'info', confirm: true });
      },
    },
    fs: {
      readFile: (path) =>
        call('builtin', 'fs.read_file', { path: String(path) }).then((text) =>
          Uint8Array.from(atob(text), (c) => c.charCodeAt(0)),
        ),
      writeFile: (path, data) => {
        let bytes;
        if (typeof data === 'string') bytes = new TextEncoder().encode(data);
        else if (ArrayBuffer.isView(data)) bytes = new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
        else bytes = new Uint8Array(data || []);
        let text = '';
        for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
        return call('builtin', 'fs.write_file', { path: String(path), data: btoa(text) }).then(() => undefined);
      },
    },
  };
  const freeze = (o) => {
    Object.values(o).forEach((v) => v && typeof v === 'object' && freeze(v));
    return Object.freeze(o);
  };
  Object.defineProperty(window, '__VELMORA__', { value: freeze(api), enumerable: true });
}

const BUILTIN_DEFAULTS = {
  'event.listen': null,
  'event.unlisten': null,
  'event.emit': null,
  'dialog.open': null,
  'dialog.save': null,
  'dialog.message': false,
  'fs.read_file': '', // Base64 of the file's bytes
  'fs.write_file': null,
};

class Rejection {
  constructor(text) {
    this.text = text;
  }
}

class PageApi {
  // answers: command name -> a JSON value, a PageApi.reject(text), or a function
  // (args, call) returning either (or a promise of either). Unknown own commands are
  // refused the way the program refuses them.
  // settings: the page API's settings object (service hosts and keys by name).
  constructor(page, origin, answers = {}, settings = {}) {
    this.page = page;
    this.origin = origin;
    this.answers = { ...answers };
    this.settings = { ...settings };
    this.calls = [];
    this.gates = {};
  }

  static reject(text) {
    return new Rejection(text);
  }

  async install() {
    await this.page.exposeBinding('__velmoraTestCall', async (source, kind, name, args) => {
      const call = { kind, name, args, frameUrl: source.frame.url(), at: this.calls.length };
      this.calls.push(call);
      if (this.gates[name]) await this.gates[name];
      let answer = Object.prototype.hasOwnProperty.call(this.answers, name)
        ? this.answers[name]
        : kind === 'builtin'
          ? BUILTIN_DEFAULTS[name]
          : new Rejection(`Command ${name} not found`);
      try {
        if (typeof answer === 'function') answer = await answer(args, call);
      } catch (e) {
        answer = new Rejection(String(e && e.message ? e.message : e));
      }
      if (answer instanceof Rejection) return { ok: false, error: answer.text };
      return { ok: true, value: answer === undefined ? null : answer };
    });
    await this.page.addInitScript(pageSide, [this.origin, this.settings]);
  }

  answer(name, value) {
    this.answers[name] = value;
  }

  // Holds this command's answers until the returned release() is called. A stopped clock
  // that the test moves on yields to the page between the timers it fires, so an answer
  // let through then lands at a fake time that depends on the machine's speed.
  hold(name) {
    let release;
    const gate = new Promise((resolve) => { release = resolve; });
    this.gates[name] = gate;
    return () => {
      if (this.gates[name] === gate) delete this.gates[name];
      release();
    };
  }

  // Resolves once the page's top frame has taken every answer to this command asked so far:
  // what the page does with an answer runs in the task that took it, so it is done then too.
  async answersTaken(name) {
    const asked = this.calls.filter((c) => c.name === name && c.frameUrl === this.page.url()).length;
    await this.page.waitForFunction(([n, k]) => (window.__velmoraTestTaken[n] || 0) >= k, [name, asked]);
  }

  commands(name) {
    return this.calls.filter((c) => c.kind === 'invoke' && (name === undefined || c.name === name));
  }

  listens(event) {
    return this.calls.filter((c) => c.name === 'event.listen' && (event === undefined || c.args.event === event));
  }

  // Emits to every frame of the page, as the native side emits to every window; answers
  // how many handlers ran.
  async emit(name, payload) {
    let delivered = 0;
    for (const frame of this.page.frames()) {
      try {
        delivered += await frame.evaluate(
          ([n, p]) => (window.__velmoraTestDeliver ? window.__velmoraTestDeliver(n, p) : 0),
          [name, payload],
        );
      } catch {
        // a frame that is navigating away has no listeners left
      }
    }
    return delivered;
  }
}

module.exports = { PageApi };

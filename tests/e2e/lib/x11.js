'use strict';
// The program's windows as the X server stacks them, read with the X tools, and
// what the X server tells other clients about them (xev).

const { execFileSync, spawn } = require('node:child_process');
const path = require('node:path');
const { ensureDisplay } = require('./display');

const run = (file, args) => execFileSync(file, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });

// The process's X11 windows whose title matches the pattern (shown ones only unless
// visible is false); the empty pattern also takes a window without a title, as the
// wallpaper's. xdotool search takes a window that meets any one of its conditions
// unless told --all: without it every window of the process would match a title,
// and every titled window of the display the process.
function programWindows(pid, { name = '', visible = true } = {}) {
  const args = ['search', '--all', '--pid', String(pid), '--name', name];
  if (visible) args.splice(1, 0, '--onlyvisible');
  try {
    return run('xdotool', args).split('\n').filter(Boolean).map(Number);
  } catch (e) {
    if (e.status === 1) return [];  // nothing found
    throw e;
  }
}

// Whether the X window takes the pointer: an empty input shape lets every pointer
// event through to what lies below it.
function takesPointer(id, env = process.env) {
  const count = execFileSync('python3', [path.join(__dirname, 'input_shape.py'), String(id)],
    { encoding: 'utf8', env, stdio: ['ignore', 'pipe', 'pipe'] });
  return Number(count) > 0;
}

// The process's shown X11 windows, top-most first, each with whether it is of the
// desktop type and whether it takes the pointer; null without an X display or its tools.
function x11Windows(pid) {
  if (!process.env.DISPLAY) return null;
  try {
    const ours = new Set(programWindows(pid));
    // xwininfo lists the root's children top-most first.
    const stacked = run('xwininfo', ['-root', '-children']).split('\n')
      .map((line) => /^\s+(0x[0-9a-f]+) /.exec(line)).filter(Boolean).map((m) => Number(m[1]))
      .filter((id) => ours.has(id));
    return stacked.map((id) => ({
      id,
      desktop: /= _NET_WM_WINDOW_TYPE_DESKTOP/.test(run('xprop', ['-id', String(id), '_NET_WM_WINDOW_TYPE'])),
      pointer: takesPointer(id),
    }));
  } catch (e) {
    if (e.code === 'ENOENT') return null;
    throw e;
  }
}

// The process's one shown desktop-type window (the attached wallpaper), waiting for
// it; a window id in skip is passed over (one that is going away).
async function desktopWindow(pid, { skip = [], timeout = 30000 } = {}) {
  const until = Date.now() + timeout;
  for (;;) {
    const found = (x11Windows(pid) || []).filter((w) => w.desktop && !skip.includes(w.id));
    if (found.length === 1) return found[0].id;
    if (Date.now() > until) throw new Error('no desktop-type window: ' + JSON.stringify(x11Windows(pid)));
    await new Promise((r) => setTimeout(r, 100));
  }
}

// What the X server tells a client that listens on the root window (xev -root),
// for the given event masks ('button', 'substructure', …), in order:
// { kind: 'ButtonPress', window, button, x, y, width, height }.
class RootEvents {
  constructor(masks) {
    this.events = [];
    this._waiters = [];
    // A property change of the root's own tells when xev listens (ready()).
    const args = ['-root', '-event', 'property', ...masks.flatMap((m) => ['-event', m])];
    // xev writes through stdio, which holds back output into a pipe without stdbuf.
    this._child = spawn('stdbuf', ['-oL', 'xev', ...args], { stdio: ['ignore', 'pipe', 'ignore'] });
    this._child.stdout.setEncoding('utf8');
    // An event is a line "<Kind> event, ..." and its indented lines, closed by an
    // empty line.
    let open = '';
    this._child.stdout.on('data', (chunk) => {
      const parts = (open + chunk).split(/\n\s*\n/);
      open = parts.pop();
      for (const part of parts) this._event(part.replace(/\s+/g, ' ').trim());
    });
  }

  // Listening on the display the tests' programs use (a test's own, when each has
  // one), once xev hears.
  static async open(masks) {
    await ensureDisplay();
    const root = new RootEvents(masks);
    await root.ready();
    return root;
  }

  // Once xev listens: it hears a change of the root's properties made after it started.
  async ready() {
    await new Promise((resolve, reject) => {
      this._child.once('spawn', resolve);
      this._child.once('error', reject);
    });
    const name = `_VELMORA_TEST_${process.pid}`;
    const heard = () => this.events.length > 0;
    const until = Date.now() + 10000;
    while (!heard()) {
      run('xprop', ['-root', '-f', name, '8s', '-set', name, String(Date.now())]);
      if (Date.now() > until) throw new Error('xev heard nothing on the root window');
      await new Promise((r) => setTimeout(r, 100));
    }
    this.events = [];
  }

  _event(text) {
    const kind = /^(\w+) event,/.exec(text);
    if (!kind) return;
    const number = (re) => {
      const m = re.exec(text);
      return m ? Number(m[1]) : undefined;
    };
    const hex = (re) => {
      const m = re.exec(text);
      return m ? Number(m[1]) : undefined;
    };
    const event = {
      kind: kind[1],
      // The window the event is about: for structure events the child named after
      // "event"/"parent", else the window it was reported on.
      window: hex(/(?:event|parent) 0x[0-9a-f]+, window (0x[0-9a-f]+)/) ?? hex(/window (0x[0-9a-f]+)/),
      button: number(/button (\d+)/),
      width: number(/width (\d+)/),
      height: number(/height (\d+)/),
    };
    const at = /\((-?\d+),(-?\d+)\)/.exec(text);
    if (at) Object.assign(event, { x: Number(at[1]), y: Number(at[2]) });
    this.events.push(event);
    this._waiters = this._waiters.filter((w) => {
      if (!w.test()) return true;
      w.resolve();
      return false;
    });
  }

  // Waits until the condition over the events so far holds.
  until(test, { timeout = 15000, what = 'X events' } = {}) {
    if (test()) return Promise.resolve();
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`timed out waiting for ${what}: ${JSON.stringify(this.events)}`)), timeout);
      this._waiters.push({ test, resolve: () => { clearTimeout(timer); resolve(); } });
    });
  }

  of(kind) {
    return this.events.filter((e) => e.kind === kind);
  }

  stop() {
    this._child.kill();
  }
}

module.exports = { programWindows, x11Windows, desktopWindow, takesPointer, RootEvents };

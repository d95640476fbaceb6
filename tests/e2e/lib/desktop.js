'use strict';
// A desktop as Linux users run one, on a display of the test's own: a window manager
// from Debian (openbox, icewm, fluxbox), a panel (tint2), a file manager that draws the
// desktop's icons in a window of its own (pcmanfm --desktop), a compositor (xcompmgr)
// and normal windows (xterm); and the window manager's view of the windows, read from
// the properties it keeps (_NET_CLIENT_LIST_STACKING, _NET_WM_STATE, _NET_FRAME_EXTENTS,
// _NET_WORKAREA, workspaces). Every process started here ends with stop() or with the
// test process. Each tool gets a home of its own: none writes into the user's.

const { execFileSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { until } = require('./until');

const EVERY_WORKSPACE = 0xFFFFFFFF;

class Desktop {
  constructor(display) {
    this.display = display;
    this.home = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-desktop-'));
    this.env = { ...process.env, DISPLAY: display, HOME: this.home, XDG_CONFIG_HOME: path.join(this.home, '.config') };
    this._children = new Map();  // name → child process
    this._onExit = () => this._killAll();
    process.once('exit', this._onExit);
  }

  // A tool on the display; what it says on standard error goes to a file, whose end
  // child.said() gives for a failure to name. Not a pipe: a window manager writes to
  // it while it holds the X server, which would leave it waiting on this process
  // while this process waits on the X server in an X tool.
  start(name, file, args = []) {
    const log = path.join(this.home, `${name}.log`);
    const out = fs.openSync(log, 'a');
    const child = spawn(file, args, { env: this.env, stdio: ['ignore', 'ignore', out] });
    fs.closeSync(out);
    child.said = () => `${file} ${child.exitCode !== null || child.signalCode ? `ended (${child.exitCode ?? child.signalCode})` : 'runs'}: ${fs.readFileSync(log, 'utf8').slice(-2000)}`;
    child.once('error', () => {});
    this._children.set(name, child);
    return child;
  }

  async end(name) {
    const child = this._children.get(name);
    if (!child) return;
    this._children.delete(name);
    if (child.exitCode !== null || child.signalCode !== null) return;
    const gone = new Promise((resolve) => child.once('exit', resolve));
    child.kill('SIGTERM');
    // One that does not end on the request is ended.
    const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
    await gone;
    clearTimeout(timer);
  }

  // Runs an X tool on the display and gives its output.
  x(file, args) {
    return execFileSync(file, args.map(String), { env: this.env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], timeout: 20000 });
  }

  // The window manager named: 'openbox', 'icewm' or 'fluxbox'; replace takes the
  // screen over from the one running (a restart, as a user's menu does it).
  async windowManager(name, { replace = false } = {}) {
    const before = replace ? this.supportingWm() : null;
    const args = { openbox: ['--replace'], icewm: ['--replace'], fluxbox: [] }[name];
    if (!args) throw new Error(`no such window manager: ${name}`);
    if (replace && name === 'fluxbox') throw new Error('fluxbox cannot replace a running window manager');
    if (name === 'fluxbox') {
      // Debian's style has fluxbox set the root's picture with a tool it lacks here, and
      // say so in a message window of its own over the screen: the overlay keeps the root.
      fs.mkdirSync(path.join(this.home, '.fluxbox'), { recursive: true });
      fs.writeFileSync(path.join(this.home, '.fluxbox', 'overlay'), 'background: unset\n');
    }
    const old = this._children.get('wm');
    const wm = this.start('wm', name, replace ? args : []);
    await until(() => { const now = this.supportingWm(); return now && now !== before && this.workArea(); },
      `${name} taking the screen`, 20000).catch((e) => { throw new Error(`${e.message}; ${wm.said()}`); });
    if (old && old.exitCode === null) await new Promise((resolve) => old.once('exit', resolve));
    this.wm = name;
  }

  // tint2 at the bottom of the screen, once the window manager has made room for it.
  async panel() {
    const before = this.workArea();
    this.start('panel', 'tint2');
    await until(() => { const a = this.workArea(); return a && before && a.height < before.height; }, 'the panel\'s room', 20000);
  }

  // pcmanfm drawing the desktop with its icons (a file on the desktop), once its window
  // is on the screen.
  async icons() {
    fs.mkdirSync(path.join(this.home, 'Desktop'), { recursive: true });
    fs.writeFileSync(path.join(this.home, 'Desktop', 'notes.txt'), 'a file on the desktop\n');
    this.start('icons', 'pcmanfm', ['--desktop']);
    return until(() => this.clients().find((id) => this.isDesktopType(id) && this.pid(id) === this._children.get('icons').pid),
      'the file manager\'s desktop window', 20000);
  }

  compositor() {
    this.start('compositor', 'xcompmgr');
  }

  // A normal window of another program: an xterm of one plain colour at x, y; resolves
  // with its client window once the window manager has taken it on.
  async normalWindow(name, { x = 100, y = 100, colour = '#ff0000' } = {}) {
    const child = this.start(name, 'xterm', ['-bg', colour, '-geometry', `60x20+${x}+${y}`, '-title', name]);
    return until(() => this.clients().find((id) => this.pid(id) === child.pid), `the window ${name}`, 20000);
  }

  // The window the root names as its window manager's, when that window names itself.
  supportingWm() {
    const named = this.numbers('-root', '_NET_SUPPORTING_WM_CHECK')[0];
    if (!named) return null;
    return this.numbers('-id', named, '_NET_SUPPORTING_WM_CHECK')[0] === named ? named : null;
  }

  // Whether the window manager says it supports that part of the conventions.
  supports(name) {
    return this._prop(['-root', '_NET_SUPPORTED']).includes(name);
  }

  // The window manager's clients, bottom-most first.
  stacking() {
    return this.numbers('-root', '_NET_CLIENT_LIST_STACKING');
  }

  // The clients as the X server stacks them (their frames among the root's children),
  // bottom-most first: what the screen shows, whatever the window manager's list says
  // (fluxbox keeps _NET_CLIENT_LIST_STACKING in the order it took the windows on).
  drawnStacking() {
    const tops = this.x('xwininfo', ['-root', '-children']).split('\n')
      .map((line) => /^\s+(0x[0-9a-f]+) /.exec(line)).filter(Boolean).map((m) => Number(m[1])).reverse();
    const frameOf = (id) => {
      for (let w = id; ;) {
        const tree = this.x('xwininfo', ['-tree', '-id', w]);
        const parent = Number(/Parent window id: (0x[0-9a-f]+)/.exec(tree)[1]);
        if (parent === Number(/Root window id: (0x[0-9a-f]+)/.exec(tree)[1])) return w;
        w = parent;
      }
    };
    const at = new Map(this.clients().map((c) => [c, tops.indexOf(frameOf(c))]));
    return [...at.keys()].filter((c) => at.get(c) >= 0).sort((a, b) => at.get(a) - at.get(b));
  }

  clients() {
    return this.numbers('-root', '_NET_CLIENT_LIST');
  }

  // The numbers a window property holds (WINDOW or CARDINAL items); empty when it is not set.
  numbers(where, ...rest) {
    const name = rest.pop();
    const text = this._prop([where, ...rest, name]);
    if (!text) return [];
    const values = text.replace(/^[^=:]*[=:]\s*(window id # )?/, '').split(',').map((s) => s.trim()).filter(Boolean);
    return values.map(Number).filter((n) => !Number.isNaN(n));
  }

  // Atom names of a window's property (_NET_WM_STATE, _NET_WM_WINDOW_TYPE).
  atoms(id, name) {
    const text = this._prop(['-id', id, name]);
    if (!text) return [];
    return text.replace(/^[^=]*=\s*/, '').split(',').map((s) => s.trim()).filter(Boolean);
  }

  _prop(args) {
    try {
      const out = this.x('xprop', ['-notype', ...args]).trim();
      return /not found|no such atom/.test(out) ? '' : out;
    } catch {
      return '';  // the window is gone
    }
  }

  state(id) { return this.atoms(id, '_NET_WM_STATE'); }
  isDesktopType(id) { return this.atoms(id, '_NET_WM_WINDOW_TYPE')[0] === '_NET_WM_WINDOW_TYPE_DESKTOP'; }
  pid(id) { return this.numbers('-id', id, '_NET_WM_PID')[0]; }
  // The workspace the window is on; EVERY_WORKSPACE on all of them.
  workspace(id) { return this.numbers('-id', id, '_NET_WM_DESKTOP')[0]; }
  currentWorkspace() { return this.numbers('-root', '_NET_CURRENT_DESKTOP')[0]; }
  activeWindow() { return this.numbers('-root', '_NET_ACTIVE_WINDOW')[0] || 0; }

  // Whether the window takes the keyboard focus (WM_HINTS input).
  takesFocus(id) {
    return !/accepts input or input focus: False/.test(this._prop(['-id', id, 'WM_HINTS']));
  }

  // { left, right, top, bottom } the window manager draws around the window.
  frameExtents(id) {
    const [left, right, top, bottom] = this.numbers('-id', id, '_NET_FRAME_EXTENTS');
    return left === undefined ? null : { left, right, top, bottom };
  }

  // The free area of the current workspace, as the window manager says.
  workArea() {
    const all = this.numbers('-root', '_NET_WORKAREA');
    if (all.length < 4) return null;
    const at = 4 * (this.currentWorkspace() || 0);
    const [x, y, width, height] = all.slice(at, at + 4);
    return { x, y, width, height };
  }

  // Where the X server has the window: its top-left corner on the screen, size, map state.
  geometry(id) {
    const text = this.x('xwininfo', ['-id', id]);
    const field = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(text)[1]);
    return {
      x: field('Absolute upper-left X'), y: field('Absolute upper-left Y'), width: field('Width'), height: field('Height'),
      viewable: /Map State: IsViewable/.test(text),
    };
  }

  // The window with what the window manager draws around it.
  frameGeometry(id) {
    const g = this.geometry(id);
    const f = this.frameExtents(id) || { left: 0, right: 0, top: 0, bottom: 0 };
    return { x: g.x - f.left, y: g.y - f.top, width: g.width + f.left + f.right, height: g.height + f.top + f.bottom };
  }

  // wmctrl's actions: a workspace, "show the desktop", a window's state.
  switchWorkspace(n) { this.x('wmctrl', ['-s', n]); }
  showDesktop(on) { this.x('wmctrl', ['-k', on ? 'on' : 'off']); }
  changeState(id, action, ...states) { this.x('wmctrl', ['-i', '-r', id, '-b', [action, ...states].join(',')]); }
  raise(id) { this.x('wmctrl', ['-i', '-a', id]); }
  // The window manager's close button: a polite request to the window.
  close(id) { this.x('wmctrl', ['-i', '-c', id]); }

  // Real pointer input at a point of the screen.
  click(x, y, button = 1) { this.x('xdotool', ['mousemove', x, y, 'click', button]); }

  _killAll() {
    for (const child of this._children.values()) if (child.exitCode === null) child.kill('SIGKILL');
  }

  async stop() {
    // The panel and the icons before the window manager they depend on.
    for (const name of [...this._children.keys()].reverse()) await this.end(name);
    process.removeListener('exit', this._onExit);
    fs.rmSync(this.home, { recursive: true, force: true });
  }
}

// Runs body(desktop, start) on a display of its own with a screen of that size, where
// start(options) launches the program on that display (lib/devtools.js's launch); the
// program, then the desktop end with it, however it ends.
async function onDesktop(width, height, body) {
  const { startXvfb } = require('./display');
  const { launch } = require('./devtools');
  const desktop = new Desktop(await startXvfb(width, height));
  const apps = [];
  const start = async (options = {}) => {
    const app = await launch({ ...options, env: { ...options.env, DISPLAY: desktop.display } });
    apps.push(app);
    return app;
  };
  try {
    await body(desktop, start);
  } finally {
    for (const app of apps) await app.stop();
    await desktop.stop();
  }
}

// The process's client windows as the window manager lists them (_NET_WM_PID).
function clientsOf(desktop, pid) {
  return desktop.clients().filter((id) => desktop.pid(id) === pid);
}

module.exports = { Desktop, clientsOf, onDesktop, EVERY_WORKSPACE };

'use strict';
// Drives a real build of the program over the DevTools protocol: starts the binary
// under the current display with remote debugging on a free port and a temporary
// HOME, finds each window's page in /json, and talks the raw protocol to it
// (evaluate, click, read the DOM, screenshot). Qt WebEngine offers one "page"
// target per web view and no browser-context management, so Playwright's CDP
// connection does not apply; this small client does.

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const WebSocket = require('ws');
const { ensureDisplay } = require('./display');

const REPO = path.resolve(__dirname, '../../..');

// The build folder the tests run against: $VELMORA_BUILD, else build/.
function buildDir() {
  return path.resolve(REPO, process.env.VELMORA_BUILD || 'build');
}

// The real program.
function programPath() {
  return path.join(buildDir(), 'src/main/velmora-desktop');
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function getJson(url) {
  return new Promise((resolve, reject) => {
    const req = http.get(url, (res) => {
      let body = '';
      res.setEncoding('utf8');
      res.on('data', (chunk) => { body += chunk; });
      res.on('end', () => {
        try { resolve(JSON.parse(body)); } catch (e) { reject(e); }
      });
    });
    req.on('error', reject);
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function matcher(match) {
  if (typeof match === 'function') return match;
  if (match instanceof RegExp) return (text) => match.test(text);
  return (text) => text.includes(match);
}

// In the page: what takes a click at a point of the viewport instead of the element, as
// "tag#id.class"; null when the point reaches the element.
function coverAt(el, x, y) {
  const at = document.elementFromPoint(x, y);
  if (at && (at === el || el.contains(at))) return null;
  if (!at) return 'nothing';
  return at.tagName.toLowerCase() + (at.id ? '#' + at.id : '') + [...at.classList].map((c) => '.' + c).join('');
}

// In the page: the centre of the element, scrolled into view, and what covers it.
function centreOf(selector, cover) {
  const el = document.querySelector(selector);
  if (!el) return null;
  el.scrollIntoView({ block: 'center', inline: 'center' });
  const r = el.getBoundingClientRect();
  const x = r.left + r.width / 2;
  const y = r.top + r.height / 2;
  return { x, y, cover: cover(el, x, y) };
}

// In the page holding a frame: a point of the frame's viewport in this viewport, and what
// covers the frame there.
function framePointOf(selector, fx, fy, cover) {
  const frame = document.querySelector(selector);
  if (!frame) return { cover: 'nothing: no frame for ' + selector };
  const r = frame.getBoundingClientRect();
  const x = r.left + frame.clientLeft + fx;
  const y = r.top + frame.clientTop + fy;
  return { x, y, cover: cover(frame, x, y) };
}

// What a page and a framed page offer alike; evaluate() is each one's own.
class Surface {
  // Waits until the expression is truthy in the page; its value.
  async waitFor(code, { timeout = 30000, interval = 100 } = {}) {
    const until = Date.now() + timeout;
    let last;
    for (;;) {
      try {
        last = await this.evaluate(code);
        if (last) return last;
      } catch (e) {
        last = e;
      }
      if (Date.now() > until) throw new Error(`timed out waiting for ${code} (last: ${last})`);
      await sleep(interval);
    }
  }

  // A real mouse click at the centre of the element the selector finds, once that point
  // reaches it: a cover still over the element (a page's loading overlay on its way out,
  // or over the frame it is in) would take the click instead.
  async click(selector, { timeout = 15000 } = {}) {
    const until = Date.now() + timeout;
    for (;;) {
      const spot = await this.evaluate(`(${centreOf})(${JSON.stringify(selector)}, ${coverAt})`);
      const cover = spot ? spot.cover || (await this._coverAt(spot.x, spot.y)) : 'no element';
      if (!cover) {
        const origin = await this._origin();
        return this._clickAt(spot.x + origin.x, spot.y + origin.y);
      }
      if (Date.now() > until) {
        throw new Error(spot ? `${selector} stayed covered by ${cover}` : 'no element for ' + selector);
      }
      await sleep(50);
    }
  }

  async _clickAt(x, y) {
    const common = { x, y, button: 'left', clickCount: 1 };
    const page = this._page();
    await page.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x, y });
    await page.send('Input.dispatchMouseEvent', { type: 'mousePressed', ...common });
    await page.send('Input.dispatchMouseEvent', { type: 'mouseReleased', ...common });
  }

  // A page of our origin inside a frame of this document (the first element the
  // selector finds, e.g. the control page's "#page-iframe"), driven like a page.
  frame(selector) {
    return new Frame(this, selector);
  }

  // The text content of the element the selector finds (null when there is none).
  text(selector) {
    return this.evaluate((sel) => {
      const el = document.querySelector(sel);
      return el ? el.textContent : null;
    }, selector);
  }

  // The outer HTML of the element the selector finds, else of the document.
  html(selector) {
    return this.evaluate((sel) => {
      const el = sel ? document.querySelector(sel) : document.documentElement;
      return el ? el.outerHTML : null;
    }, selector || null);
  }

}

// One DevTools session with one page.
class Page extends Surface {
  constructor(target, socket) {
    super();
    this.target = target;
    this.url = target.url;
    this._socket = socket;
    this._next = 1;
    this._pending = new Map();
    this._listeners = new Map();
    socket.on('message', (data) => this._receive(JSON.parse(String(data))));
    socket.on('close', () => {
      for (const { reject } of this._pending.values()) reject(new Error('DevTools connection closed'));
      this._pending.clear();
    });
  }

  static async connect(target) {
    const socket = new WebSocket(target.webSocketDebuggerUrl, { perMessageDeflate: false });
    await new Promise((resolve, reject) => {
      socket.once('open', resolve);
      socket.once('error', reject);
    });
    const page = new Page(target, socket);
    await page.send('Runtime.enable');
    await page.send('Page.enable');
    return page;
  }

  _receive(message) {
    if (message.id && this._pending.has(message.id)) {
      const { resolve, reject } = this._pending.get(message.id);
      this._pending.delete(message.id);
      if (message.error) reject(new Error(message.error.message + (message.error.data ? ': ' + message.error.data : '')));
      else resolve(message.result);
      return;
    }
    for (const handler of this._listeners.get(message.method) || []) handler(message.params);
  }

  // A raw protocol call. It fails after `timeout` ms (a hidden window, for one,
  // never answers a screenshot).
  send(method, params = {}, { timeout = 30000 } = {}) {
    const id = this._next++;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this._pending.delete(id);
        reject(new Error(`${method} got no answer in ${timeout} ms`));
      }, timeout);
      const settle = (fn) => (value) => { clearTimeout(timer); fn(value); };
      this._pending.set(id, { resolve: settle(resolve), reject: settle(reject) });
      this._socket.send(JSON.stringify({ id, method, params }));
    });
  }

  // Protocol events ("Runtime.consoleAPICalled", …).
  on(method, handler) {
    if (!this._listeners.has(method)) this._listeners.set(method, []);
    this._listeners.get(method).push(handler);
  }

  // The value of an expression, or of a function called with JSON arguments;
  // promises are awaited. A thrown error rejects with its description.
  async evaluate(code, ...args) {
    const expression = typeof code === 'function'
      ? `(${code.toString()})(...${JSON.stringify(args)})`
      : String(code);
    const result = await this.send('Runtime.evaluate', {
      expression, awaitPromise: true, returnByValue: true, userGesture: true,
    });
    if (result.exceptionDetails) {
      const e = result.exceptionDetails;
      throw new Error((e.exception && (e.exception.description || e.exception.value)) || e.text);
    }
    return result.result.value;
  }

  _page() {
    return this;
  }

  // What of the documents around this one covers a point of it: a window's page has none.
  async _coverAt() {
    return null;
  }

  _origin() {
    return { x: 0, y: 0 };
  }

  // A PNG of the page as the window shows it (the window must be shown).
  async screenshot({ timeout = 10000 } = {}) {
    const { data } = await this.send('Page.captureScreenshot', { format: 'png' }, { timeout });
    return Buffer.from(data, 'base64');
  }

  close() {
    this._socket.close();
  }
}

// A framed page of our origin: code runs in the frame's own window through its
// parent, and clicks land at the frame's place in the top page.
class Frame extends Surface {
  constructor(parent, selector) {
    super();
    this.parent = parent;
    this.selector = selector;
  }

  evaluate(code, ...args) {
    const expression = typeof code === 'function'
      ? `(${code.toString()})(...${JSON.stringify(args)})`
      : String(code);
    return this.parent.evaluate((sel, expr) => {
      const el = document.querySelector(sel);
      if (!el || !el.contentWindow) throw new Error('no frame for ' + sel);
      return el.contentWindow.eval(expr);
    }, this.selector, expression);
  }

  // Runs the action (one that loads a document into the frame) and waits until a document
  // loaded since meets the expression. The frame's earlier document may meet it as well: a
  // page hidden and opened again keeps its old document until the new one has come.
  async waitForNew(action, code, options) {
    await this.evaluate(() => { window.velmoraTestEarlier = true; return true; }).catch(() => false);
    await action();
    return this.waitFor(`!window.velmoraTestEarlier && (${code})`, options);
  }

  // The address the frame shows.
  url() {
    return this.evaluate(() => location.href);
  }

  _page() {
    return this.parent._page();
  }

  // The element of the parent document over a point of this frame instead of the frame,
  // or of the documents further out.
  async _coverAt(x, y) {
    const spot = await this.parent.evaluate(`(${framePointOf})(${JSON.stringify(this.selector)}, ${x}, ${y}, ${coverAt})`);
    return spot.cover || this.parent._coverAt(spot.x, spot.y);
  }

  async _origin() {
    const outer = await this.parent._origin();
    const box = await this.parent.evaluate((sel) => {
      const el = document.querySelector(sel);
      if (!el) return null;
      const r = el.getBoundingClientRect();
      return { x: r.left + el.clientLeft, y: r.top + el.clientTop };
    }, this.selector);
    if (!box) throw new Error('no frame for ' + this.selector);
    return { x: outer.x + box.x, y: outer.y + box.y };
  }
}

// A running program.
class App {
  constructor(child, port, home, ownHome) {
    this.child = child;
    this.port = port;
    this.home = home;
    this.dataDir = path.join(home, '.config');
    this.stdout = [];
    this.stderr = [];
    this._ownHome = ownHome;
    this._waiters = [];
    this._pages = [];
    this._exit = null;
    this.exited = new Promise((resolve) => {
      child.on('exit', (code, signal) => {
        this._exit = { code, signal };
        resolve(this._exit);
      });
    });
    this._lines(child.stdout, this.stdout, true);
    this._lines(child.stderr, this.stderr, false);
  }

  _lines(stream, into, isStdout) {
    let rest = '';
    stream.setEncoding('utf8');
    stream.on('data', (chunk) => {
      rest += chunk;
      const parts = rest.split('\n');
      rest = parts.pop();
      for (const line of parts) this._line(line, into, isStdout);
    });
    stream.on('end', () => {
      if (rest) this._line(rest, into, isStdout);
      rest = '';
    });
  }

  _line(line, into, isStdout) {
    into.push(line);
    if (process.env.VELMORA_E2E_ECHO) process.stderr.write((isStdout ? '[out] ' : '[err] ') + line + '\n');
    if (!isStdout) return;
    this._waiters = this._waiters.filter((w) => {
      if (!w.test(line)) return true;
      w.resolve(line);
      return false;
    });
  }

  // Waits for a line on the program's standard output (a substring, a RegExp or
  // a predicate); lines already printed count.
  waitForLine(match, { timeout = 15000 } = {}) {
    const test = matcher(match);
    const seen = this.stdout.find(test);
    if (seen !== undefined) return Promise.resolve(seen);
    return new Promise((resolve, reject) => {
      const waiter = { test, resolve };
      this._waiters.push(waiter);
      const timer = setTimeout(() => {
        this._waiters = this._waiters.filter((w) => w !== waiter);
        reject(new Error(`timed out waiting for the line ${match}\n${this._account()}`));
      }, timeout);
      waiter.resolve = (line) => {
        clearTimeout(timer);
        resolve(line);
      };
    });
  }

  // For a failure's message: whether the program still runs, and what it printed.
  _account() {
    const state = this._exit ? `the program ended (${this._exit.signal || 'code ' + this._exit.code})` : 'the program runs';
    return `${state}\nstdout:\n${this.stdout.join('\n')}\nstderr:\n${this.stderr.slice(-40).join('\n')}`;
  }

  // The DevTools targets (one "page" per web view).
  async targets() {
    const list = await getJson(`http://127.0.0.1:${this.port}/json`);
    return list.filter((t) => t.type === 'page');
  }

  // Connects to the first page whose address matches (a substring, a RegExp or a
  // predicate), waiting for it to appear; pages in except (those of windows since
  // gone) are passed over.
  async page(match, { timeout = 60000, except = [] } = {}) {
    const test = matcher(match);
    const until = Date.now() + timeout;
    let last = [];
    for (;;) {
      try {
        last = await this.targets();
        const target = last.find((t) => test(t.url) && !except.some((p) => p.target.id === t.id));
        if (target) {
          const page = await Page.connect(target);
          this._pages.push(page);
          // The list names a window's new address as soon as it is asked for, while the
          // window may still hold the blank document it was made with: the page is
          // handed out once its own document is the one asked for.
          for (;;) {
            const shown = await page.evaluate('location.href').catch(() => '');
            if (test(shown)) return page;
            if (Date.now() > until) throw new Error(`the page at ${target.url} never showed its document`);
            await sleep(100);
          }
        }
      } catch (e) {
        // The DevTools server is not up yet.
      }
      if (Date.now() > until) {
        throw new Error(`no page matching ${match}; targets: ${last.map((t) => t.url).join(', ')}\n${this._account()}`);
      }
      await sleep(200);
    }
  }

  // Kills the program (SIGKILL) unless it has ended already, and every process of its
  // own with it (the engine's, and the guardians that end the tools it started); removes
  // the temporary home it was started with. The exit code and signal.
  // `graceful`: the program's own exit instead (SIGTERM, then SIGKILL after `timeout`), for
  // a test that starts the program again on the same home and reads what the pages stored
  // (the engine writes some of it only as it exits).
  async stop({ graceful = false, timeout = 5000 } = {}) {
    for (const page of this._pages) page.close();
    let own = [];
    if (this.child.exitCode === null && this.child.signalCode === null) {
      own = ownProcesses(this.child.pid);
      this.child.kill(graceful ? 'SIGTERM' : 'SIGKILL');
      const timer = graceful ? setTimeout(() => this.child.kill('SIGKILL'), timeout) : null;
      await this.exited;
      clearTimeout(timer);
    }
    await endAll(own);
    const result = await this.exited;
    if (this._ownHome) fs.rmSync(this.home, { recursive: true, force: true });
    return result;
  }
}

// What /proc says of a process: its parent, state, start time and program; null once
// it has gone.
function processInfo(pid) {
  let stat;
  try {
    stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  } catch {
    return null;
  }
  // "pid (name) state ppid …": the name may hold spaces and parentheses.
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  let exe = '';
  try {
    exe = fs.readlinkSync(`/proc/${pid}/exe`);
  } catch {
    // A zombie has none.
  }
  return { parent: Number(fields[1]), state: fields[0], started: fields[19], exe };
}

// The processes below the program that are its own: the engine's helpers and the
// program's forks that never ran another binary (the guardians of its tools), not what
// it started to outlive it (a file opener). Each with its start time, which tells it
// from a later process of the same id.
function ownProcesses(pid) {
  const all = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const info = processInfo(name);
    if (info) all.set(Number(name), info);
  }
  const program = all.get(pid);
  const below = [];
  const todo = [pid];
  while (todo.length) {
    const parent = todo.pop();
    for (const [child, info] of all) {
      if (info.parent !== parent) continue;
      below.push({ pid: child, ...info });
      todo.push(child);
    }
  }
  const ours = (p) => (program && p.exe === program.exe) || path.basename(p.exe) === 'QtWebEngineProcess';
  return below.filter(ours);
}

const running = (p) => {
  const now = processInfo(p.pid);
  return now !== null && now.started === p.started && now.state !== 'Z';
};

// Ends the engine's processes outright and waits until the guardians have ended theirs
// (their tools): nothing of the program writes into its home once this has resolved.
// A process of the program that outlives it by seconds is a fault of the program.
async function endAll(own) {
  for (const p of own) {
    if (path.basename(p.exe) === 'QtWebEngineProcess' && running(p)) {
      try {
        process.kill(p.pid, 'SIGKILL');
      } catch {
        // Gone meanwhile.
      }
    }
  }
  const until = Date.now() + 10000;
  for (;;) {
    const left = own.filter(running);
    if (left.length === 0) return;
    if (Date.now() > until) {
      throw new Error(`processes of the program outlived it: ${left.map((p) => `${p.pid} ${p.exe}`).join(', ')}`);
    }
    await sleep(10);
  }
}

// The engine flags the tests run under (those of test.sh), when none are set.
function xvfbEngineFlags() {
  return fs.readFileSync(path.join(REPO, 'scripts/xvfb-engine-flags'), 'utf8')
    .split('\n').filter((line) => line.trim() && !line.startsWith('#')).join(' ');
}

// Starts a binary (the real program by default) under the current display (or the test
// process's own, see display.js).
// Options: binary, args, env (added to the environment), home (reuse a home, e.g.
// for a restart; otherwise a new temporary one), cwd.
async function launch({ binary = programPath(), args = [], env = {}, home, cwd } = {}) {
  if (!fs.existsSync(binary)) throw new Error('not built: ' + binary);
  await ensureDisplay();
  const port = await freePort();
  const ownHome = !home;
  const homeDir = home || fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-e2e-'));
  fs.mkdirSync(path.join(homeDir, '.config'), { recursive: true });
  // The single-instance lock and socket live in the home too: a program stopped outright
  // leaves nothing in the machine's temporary folder.
  const runtimeDir = path.join(homeDir, '.run');
  fs.mkdirSync(runtimeDir, { recursive: true, mode: 0o700 });
  const childEnv = {
    ...process.env,
    HOME: homeDir,
    XDG_CONFIG_HOME: path.join(homeDir, '.config'),
    XDG_RUNTIME_DIR: runtimeDir,
    QTWEBENGINE_REMOTE_DEBUGGING: String(port),
    QTWEBENGINE_CHROMIUM_FLAGS: process.env.QTWEBENGINE_CHROMIUM_FLAGS || xvfbEngineFlags(),
    // The tests' own font set: pages look and measure the same whatever else is installed.
    FONTCONFIG_FILE: path.join(REPO, 'tests/fonts/fonts.conf'),
    ...env,
  };
  if (process.getuid && process.getuid() === 0) childEnv.QTWEBENGINE_DISABLE_SANDBOX = '1';
  // Without a display the program runs off screen (screenshots may come out blank).
  if (!childEnv.DISPLAY && !childEnv.WAYLAND_DISPLAY) childEnv.QT_QPA_PLATFORM = 'offscreen';
  const child = spawn(binary, args, { env: childEnv, cwd: cwd || homeDir, stdio: ['ignore', 'pipe', 'pipe'] });
  await new Promise((resolve, reject) => {
    child.once('spawn', resolve);
    child.once('error', reject);
  });
  return new App(child, port, homeDir, ownHome);
}

module.exports = { launch, programPath, buildDir, freePort, Page, Frame, App, REPO };

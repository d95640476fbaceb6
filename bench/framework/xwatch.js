'use strict';
// When a new top-level window is shown at the size of the screen, as the X server
// tells it (xev on the root window's substructure): the moment a benchmarked
// window reaches full screen, seen the same way whichever program made it.

const { execFileSync, spawn } = require('node:child_process');

// Wall-clock milliseconds.
const epoch = () => performance.timeOrigin + performance.now();

function screenSize(env) {
  const m = /dimensions:\s+(\d+)x(\d+) pixels/.exec(execFileSync('xdpyinfo', { env }).toString());
  return { width: Number(m[1]), height: Number(m[2]) };
}

class XWatch {
  // display: the X display to watch (default $DISPLAY).
  constructor({ display = process.env.DISPLAY } = {}) {
    const env = { ...process.env, DISPLAY: display };
    this.screen = screenSize(env);
    this._windows = new Map(); // id -> { created, width, height, mapped }
    this._waiters = [];
    // xev writes through stdio, which holds back output into a pipe without stdbuf.
    this._child = spawn('stdbuf', ['-oL', 'xev', '-root', '-event', 'substructure'], { env, stdio: ['ignore', 'pipe', 'ignore'] });
    this._child.stdout.setEncoding('utf8');
    // An event is a line "<Kind>Notify event, ..." and its indented lines, and the
    // last one stays open until the next begins: each chunk reads every event it
    // has again from the last one on (reading an event twice changes nothing).
    let last = '';
    this._child.stdout.on('data', (chunk) => {
      const at = epoch();
      const events = (last + chunk).split(/\n(?=\w+Notify event)/);
      last = events[events.length - 1];
      for (const event of events) this._event(event.replace(/\s+/g, ' ').trim(), at);
    });
  }

  // Waits until xev has started listening.
  async ready() {
    await new Promise((resolve, reject) => {
      this._child.once('spawn', resolve);
      this._child.once('error', reject);
    });
    // xev selects its events right after connecting; give it that moment.
    await new Promise((resolve) => setTimeout(resolve, 300));
  }

  _event(text, at) {
    const kind = /^(\w+)Notify event/.exec(text);
    const win = /event 0x[0-9a-f]+, window (0x[0-9a-f]+)/.exec(text) ||
      /parent 0x[0-9a-f]+, window (0x[0-9a-f]+)/.exec(text);
    if (!kind || !win) return;
    const id = win[1];
    const size = /width (\d+), height (\d+)/.exec(text);
    if (kind[1] === 'Create') {
      if (!this._windows.has(id)) this._windows.set(id, { created: at, width: Number(size[1]), height: Number(size[2]), mapped: false });
      return;
    }
    const w = this._windows.get(id);
    if (!w) return;
    if (kind[1] === 'Configure' && size) Object.assign(w, { width: Number(size[1]), height: Number(size[2]) });
    else if (kind[1] === 'Map') w.mapped = true;
    else if (kind[1] === 'Unmap') w.mapped = false;
    else if (kind[1] === 'Destroy') this._windows.delete(id);
    if (w.mapped && w.width === this.screen.width && w.height === this.screen.height) {
      this._waiters = this._waiters.filter((waiter) => {
        if (w.created < waiter.since) return true;
        waiter.resolve(at);
        return false;
      });
    }
  }

  // The wall-clock time at which a window created after `since` was first shown at
  // the size of the screen. Awaited once the subject is up: a start that fails
  // first leaves it unawaited, which is no error of its own.
  fullScreenAfter(since, { timeout = 60000 } = {}) {
    const shown = new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('no window reached full screen')), timeout);
      timer.unref();
      this._waiters.push({
        since,
        resolve: (at) => {
          clearTimeout(timer);
          resolve(at);
        },
      });
    });
    shown.catch(() => {});
    return shown;
  }

  stop() {
    this._child.kill('SIGTERM');
  }
}

module.exports = { XWatch, epoch };

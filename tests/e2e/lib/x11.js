'use strict';
// The program's windows as the X server stacks them, read with the X tools.

const { execFileSync } = require('node:child_process');

const run = (file, args) => execFileSync(file, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });

// The process's shown X11 windows, top-most first, each with whether it is of the
// desktop type; null without an X display or its tools.
function x11Windows(pid) {
  if (!process.env.DISPLAY) return null;
  try {
    const ours = new Set(run('xdotool', ['search', '--onlyvisible', '--pid', String(pid), '--name', '.'])
      .split('\n').filter(Boolean).map(Number));
    // xwininfo lists the root's children top-most first.
    const stacked = run('xwininfo', ['-root', '-children']).split('\n')
      .map((line) => /^\s+(0x[0-9a-f]+) /.exec(line)).filter(Boolean).map((m) => Number(m[1]))
      .filter((id) => ours.has(id));
    return stacked.map((id) => ({
      id,
      desktop: /= _NET_WM_WINDOW_TYPE_DESKTOP/.test(run('xprop', ['-id', String(id), '_NET_WM_WINDOW_TYPE'])),
    }));
  } catch (e) {
    if (e.code === 'ENOENT') return null;
    throw e;
  }
}

module.exports = { x11Windows };

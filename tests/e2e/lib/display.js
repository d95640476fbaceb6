'use strict';
// With VELMORA_E2E_OWN_DISPLAY set, every test process gets an X display of its own (an
// Xvfb of the same screen as test.sh's): test files that run side by side then never
// click or type into each other's windows, nor stack their windows over one another.
// Without it the tests use the current display.

const { spawn } = require('node:child_process');

let ready = null;

// Starts an X server of a screen of that size; resolves with its display name (":N").
// upTo: { width, height } the largest size the screen may later take (lib/screen.js
// changes it as a user's display settings would): the server's framebuffer is made
// that large, then the screen set to the size asked for.
// The server never resets (-noreset): by default it resets each time its last client
// goes, and a window manager or a program connecting as a test's short-lived X tool
// leaves would meet a server in the middle of its reset.
async function startXvfb(width = 1920, height = 1080, { upTo } = {}) {
  const framebuffer = upTo || { width, height };
  const display = await startServer(framebuffer.width, framebuffer.height);
  if (upTo) require('./screen').setScreenSize(display, width, height);
  return display;
}

function startServer(width, height) {
  return new Promise((resolve, reject) => {
    // -displayfd: the server takes a free display number itself and writes it there.
    const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp', '-noreset'],
      { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
    let number = '';
    let errors = '';
    server.stderr.on('data', (chunk) => { errors += chunk; });
    server.stdio[3].on('data', (chunk) => {
      number += chunk;
      if (!number.includes('\n')) return;
      // Up, the server lives as long as this process and never keeps it alive.
      server.unref();
      server.stderr.unref();
      server.stdio[3].unref();
      resolve(':' + number.trim());
    });
    server.once('error', reject);
    server.once('exit', (code, signal) => reject(new Error(`Xvfb ended (${code ?? signal}): ${errors.slice(-500)}`)));
    process.once('exit', () => server.kill());
  });
}

// Resolves once process.env.DISPLAY names the display this process's tests use.
function ensureDisplay() {
  if (!process.env.VELMORA_E2E_OWN_DISPLAY) return Promise.resolve();
  if (!ready) {
    ready = startXvfb().then((display) => {
      process.env.DISPLAY = display;
    });
  }
  return ready;
}

// startXvfb(width, height) gives a test a display of its own with a screen of another size
// (the program runs as on that screen when it is the DISPLAY of its environment).
module.exports = { ensureDisplay, startXvfb };

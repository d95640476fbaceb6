'use strict';
// Opening the particle editor on a small window with the harness's stopped clock, and
// moving it on: frames run only while the test moves the clock.
const { until } = require('./browser');

const CLOCK = new Date('2026-05-04T10:00:00Z');
// Wider than 768 px, so the information panel and the labels show.
const VIEWPORT = { width: 800, height: 450 };

async function openEditor(env, options = {}) {
  const opened = await env.open(null, { desktop: false, clock: CLOCK, ...options });
  const { page } = opened;
  await page.setViewportSize(options.viewport || VIEWPORT);
  await page.goto(env.origin + '/lizi/index.html');
  await page.waitForFunction(() => window.STATE && window.particles, null, { timeout: 60000 });
  // The particles are made 100 ms after start.
  await page.clock.runFor(120);
  await until(() => page.evaluate(() => window.particles.count > 0 && !document.getElementById('loader').classList.contains('show')), 'the first particles');
  opened.frames = (n = 1) => runFrames(page, n);
  return opened;
}

// Opens the sidebar and waits until it stands in place: it slides in for 0.3 s, and a click
// aimed at one of its controls while it moves can land beside the control.
async function openSidebar(page) {
  await page.click('#sidebar-toggle');
  await until(() => page.evaluate(() => {
    const sidebar = document.getElementById('sidebar');
    return !sidebar.classList.contains('collapsed') && sidebar.getAnimations().length === 0;
  }), 'the sidebar open');
}

// n display frames of about 16 ms each.
async function runFrames(page, n) {
  for (let k = 0; k < n; k++) await page.clock.runFor(16);
}

// Particle i's target, and its instance colour as bytes.
function particle(page, indices) {
  return page.evaluate((list) => list.map((i) => {
    const p = window.particles;
    return {
      target: [p.target[3 * i], p.target[3 * i + 1], p.target[3 * i + 2]],
      color: [0, 1, 2].map((a) => p.colors[3 * i + a]),
    };
  }), indices);
}

// The linear working colour of an sRGB hex colour, as the library stores it.
function linear(hex) {
  return [16, 8, 0].map((shift) => {
    const c = ((hex >> shift) & 0xff) / 255;
    return c < 0.04045 ? c * 0.0773993808 : Math.pow(c * 0.9478672986 + 0.0521327014, 2.4);
  });
}

function near(a, b, eps = 1e-3) {
  return a.length === b.length && a.every((v, i) => Math.abs(v - b[i]) <= eps);
}

// The editor's dialog as it stands.
function dialog(page) {
  return page.evaluate(() => {
    const el = document.getElementById('dialog');
    if (!el.classList.contains('show')) return null;
    return {
      title: document.getElementById('dialog-title').textContent,
      message: document.getElementById('dialog-message').textContent,
      elements: document.getElementById('dialog-message').children.length,
    };
  });
}

// A PNG file drawn in the page, for an upload: rectangles [colour, x, y, width, height].
async function pngFile(page, name, width, height, rects) {
  const data = await page.evaluate(([w, h, list]) => {
    const c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    const ctx = c.getContext('2d');
    for (const [colour, x, y, rw, rh] of list) {
      ctx.fillStyle = colour;
      ctx.fillRect(x, y, rw, rh);
    }
    return c.toDataURL('image/png').split(',')[1];
  }, [width, height, rects]);
  return { name, mimeType: 'image/png', buffer: Buffer.from(data, 'base64') };
}

module.exports = { openEditor, openSidebar, runFrames, particle, linear, near, dialog, pngFile, VIEWPORT };

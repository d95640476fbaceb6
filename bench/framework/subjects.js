'use strict';
// The programs the framework benchmark compares, each started fresh and brought
// to the same point: the real program, the bare view showing the same wallpaper
// page in the same kind of window beside a hidden second window, and a dedicated
// video player.

const { spawn } = require('node:child_process');
const net = require('node:net');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { launch, REPO } = require('../../tests/e2e/lib/devtools');
const { epoch } = require('./xwatch');

const FRONTEND = path.join(REPO, 'frontend');
const WALLPAPER = '/wallpaper/index.html';

// The point every subject is brought to: its wallpaper page has fired its load
// event and its window is shown at full screen (the X server's word, xwatch.js).
// Milliseconds from `startedAt`, with both parts.
async function reachedPoint(page, fullScreen, startedAt) {
  const loaded = await page.waitFor(`(() => {
    const entry = performance.getEntriesByType('navigation')[0];
    return location.pathname.endsWith(${JSON.stringify(WALLPAPER)}) && entry && entry.loadEventEnd > 0 &&
      performance.timeOrigin + entry.loadEventEnd;
  })()`, { timeout: 60000 });
  const full = await fullScreen;
  return { ms: Math.max(loaded, full) - startedAt, loaded: loaded - startedAt, full: full - startedAt };
}

const wallpaperPage = (app) => app.page((url) => url.endsWith(WALLPAPER), { timeout: 60000 });

// A home folder holding the program's config.json (none: the defaults).
function homeWith(config) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-bench-'));
  const dir = path.join(home, '.config', 'VelmoraDesktop');
  fs.mkdirSync(dir, { recursive: true });
  if (config) fs.writeFileSync(path.join(dir, 'config.json'), JSON.stringify(config));
  return home;
}

// The record the program stores for a video file set as the wallpaper, with the
// control window left hidden at start.
const record = (wallpaperUrl) => ({
  version: '1.0.0', theme: 'dark', wallpaper_type: 'custom', wallpaper_url: wallpaperUrl,
  components: [], background: { type_: 'color', value: '#1A1A1D' },
  bilibili_mode: null, startup_behavior: 'wallpaper_only', particle_config: null,
});

// One running subject: its root pid, its wallpaper page (null for the player),
// the time it took to reach the point, and stop().
class Subject {
  constructor(pid, page, point, stop) {
    Object.assign(this, { pid, page, point, stop });
  }
}

// The real program with a fresh home; `video`: the file it plays as its wallpaper
// (else the welcome page of a first start). `env`: added to its environment.
async function startProgram(watch, { video = null, env = {} } = {}) {
  const home = homeWith(video ? record(video) : null);
  const startedAt = epoch();
  const fullScreen = watch.fullScreenAfter(startedAt);
  const app = await launch({ home, env });
  const stop = async () => {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  };
  try {
    const page = await wallpaperPage(app);
    const point = await reachedPoint(page, fullScreen, startedAt);
    return new Subject(app.child.pid, page, point, stop);
  } catch (e) {
    await stop();
    throw new Error(`${e.message}\nprogram stderr:\n${app.stderr.slice(-60).join('\n')}`);
  }
}

// The bare view: the wallpaper page from its file in a frameless translucent
// full-screen window, the control page in a hidden second window; `video`: the
// file the wallpaper page then plays, as the program's page does.
async function startBare(watch, binary, { video = null, env = {} } = {}) {
  const file = (p) => pathToFileURL(path.join(FRONTEND, p)).href;
  const startedAt = epoch();
  const fullScreen = watch.fullScreenAfter(startedAt);
  const app = await launch({
    binary, env,
    args: ['--wallpaper', '--url', file('wallpaper/index.html'), '--hidden', file('control/index.html')],
  });
  const stop = () => app.stop();
  try {
    const page = await wallpaperPage(app);
    const point = await reachedPoint(page, fullScreen, startedAt);
    if (video) {
      await page.evaluate((url) => {
        playVideo(url); // the wallpaper page's own, as its config would call it
        return true;
      }, pathToFileURL(video).href);
    }
    return new Subject(app.child.pid, page, point, stop);
  } catch (e) {
    await stop();
    throw e;
  }
}

// The dedicated player: mpv, full screen, looping the file, no sound; `vo` picks
// its video output (its default when null). Its JSON IPC socket answers frames().
async function startPlayer(watch, video, { vo = null } = {}) {
  const socket = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-mpv-')), 'ipc');
  const args = ['--fs', '--loop-file=inf', '--no-audio', '--no-terminal', '--no-config', '--hwdec=no',
    `--input-ipc-server=${socket}`];
  if (vo) args.push(`--vo=${vo}`);
  const startedAt = epoch();
  const fullScreen = watch.fullScreenAfter(startedAt, { timeout: 20000 });
  const child = spawn('mpv', [...args, video], { stdio: 'ignore' });
  await new Promise((resolve, reject) => {
    child.once('spawn', resolve);
    child.once('error', reject);
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    await exited;
    fs.rmSync(path.dirname(socket), { recursive: true, force: true });
  };
  try {
    const full = await fullScreen;
    const subject = new Subject(child.pid, null, { ms: full - startedAt }, stop);
    subject.frames = () => playerFrames(socket);
    return subject;
  } catch (e) {
    await stop();
    throw new Error('mpv: ' + e.message);
  }
}

// The values of mpv properties, asked over its JSON IPC socket.
function mpvProperties(socket, names) {
  return new Promise((resolve, reject) => {
    const client = net.createConnection(socket);
    const values = {};
    let buffer = '';
    client.setEncoding('utf8');
    client.on('error', reject);
    client.on('connect', () => {
      names.forEach((name, i) => client.write(JSON.stringify({ command: ['get_property', name], request_id: i + 1 }) + '\n'));
    });
    client.on('data', (chunk) => {
      buffer += chunk;
      const lines = buffer.split('\n');
      buffer = lines.pop();
      for (const line of lines) {
        const answer = JSON.parse(line);
        if (!answer.request_id) continue; // an event
        values[names[answer.request_id - 1]] = answer.error === 'success' ? answer.data : null;
      }
      if (Object.keys(values).length === names.length) {
        client.end();
        resolve(values);
      }
    });
  });
}

// The player's own counters: the file's frame rate and the frames it has dropped
// so far (at output and at decoding); playing in real time, it shows the rate less
// the drops of each second.
async function playerFrames(socket) {
  const v = await mpvProperties(socket, ['container-fps', 'frame-drop-count', 'decoder-frame-drop-count']);
  return { at: epoch(), fps: v['container-fps'], dropped: (v['frame-drop-count'] || 0) + (v['decoder-frame-drop-count'] || 0) };
}

// Counts the frames the wallpaper page's video presents from now on (none without a
// video): answers a function that gives the count so far.
async function presentedFrames(page) {
  const ok = await page.evaluate(() => {
    const video = document.getElementById('local-video-player');
    if (!video || !video.src) return false;
    let first = null;
    window.__benchPresented = 0;
    const count = (now, meta) => {
      if (first === null) first = meta.presentedFrames;
      window.__benchPresented = meta.presentedFrames - first;
      video.requestVideoFrameCallback(count);
    };
    video.requestVideoFrameCallback(count);
    return true;
  });
  return ok ? () => page.evaluate('window.__benchPresented') : null;
}

module.exports = { startProgram, startBare, startPlayer, presentedFrames };

'use strict';
// A custom wallpaper in the real program: composed in the editor inside the control window
// (one component dragged in with the mouse, a local picture as the background and another in
// a media component, the size of a chosen file found without reading it), kept in the cache
// database, applied from the library, and shown by the player in the wallpaper window box for
// box, its pictures loaded through asset://.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { until: waitUntil } = require('../../lib/until');
const { openLibrary, cardInPlace } = require('../../lib/custom-library');


const until = (cond, what, timeout = 20000) => waitUntil(cond, what, timeout);

// A PNG of one colour.
function png(width, height, [r, g, b]) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const byte of buf) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const head = Buffer.alloc(13);
  head.writeUInt32BE(width, 0);
  head.writeUInt32BE(height, 4);
  head[8] = 8;
  head[9] = 2;
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array.from({ length: width }, () => [r, g, b]).flat())]);
  const raw = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', head), chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

function readConfig(home) {
  try {
    return JSON.parse(fs.readFileSync(path.join(home, '.config/VelmoraDesktop/config.json'), 'utf8'));
  } catch {
    return null;
  }
}

// A real mouse drag in the control window from one point of the framed page to another.
async function drag(control, from, to) {
  const origin = await control.evaluate(() => {
    const r = document.getElementById('page-iframe').getBoundingClientRect();
    return { x: r.left, y: r.top };
  });
  const at = (p) => ({ x: origin.x + p.x, y: origin.y + p.y });
  const mouse = (type, p, extra = {}) => control.send('Input.dispatchMouseEvent', { type, ...at(p), button: 'left', ...extra });
  await mouse('mouseMoved', from, { button: 'none' });
  await mouse('mousePressed', from, { clickCount: 1, buttons: 1 });
  for (let i = 1; i <= 5; i++) {
    await mouse('mouseMoved', { x: from.x + ((to.x - from.x) * i) / 5, y: from.y + ((to.y - from.y) * i) / 5 }, { buttons: 1 });
  }
  await mouse('mouseReleased', to, { clickCount: 1 });
}

// Boxes of the components relative to the canvas.
const boxes = () => [...document.querySelectorAll('#canvas .component')].map((b) => {
  const c = document.getElementById('canvas').getBoundingClientRect();
  const r = b.getBoundingClientRect();
  const kind = [...b.classList].find((c) => c.startsWith('component-')).slice('component-'.length);
  return [kind, Math.round(r.left - c.left), Math.round(r.top - c.top), Math.round(r.width), Math.round(r.height)];
});

test('a wallpaper composed in the editor plays in the wallpaper window as laid out', async () => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-custom-'));
  const configDir = path.join(home, '.config/VelmoraDesktop');
  fs.mkdirSync(configDir, { recursive: true });
  fs.writeFileSync(path.join(configDir, 'config.json'), JSON.stringify({
    version: '1.0.0', theme: 'dark', wallpaper_type: 'clock', wallpaper_url: null, components: [],
    background: { type_: 'color', value: '#1A1A1D' }, startup_behavior: 'show_control',
  }, null, 2));
  const pictures = path.join(home, '图片 壁纸');
  fs.mkdirSync(pictures);
  const backgroundPath = path.join(pictures, '背景.png');
  const mediaPath = path.join(pictures, 'media#1.png');
  fs.writeFileSync(backgroundPath, png(64, 36, [200, 30, 30]));
  fs.writeFileSync(mediaPath, png(20, 10, [30, 200, 30]));

  const app = await launch({ home });
  try {
    const wallpaper = await app.page('velmora://localhost/wallpaper/index.html');
    const control = await app.page('velmora://localhost/control/index.html');
    await control.waitFor('document.readyState === "complete"');
    const framed = await openLibrary(control);
    await framed.click('#createCard');
    await framed.waitFor('location.pathname === "/custom/editor.html" && document.getElementById("component-1") !== null');

    // A countdown dragged from the library with the mouse; the first clock moved aside.
    const item = await framed.evaluate(() => {
      const r = document.querySelector('.library-item[data-kind="countdown"]').getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    });
    await drag(control, item, { x: 420, y: 300 });
    await framed.waitFor('document.getElementById("component-2") !== null');
    await drag(control, { x: 290, y: 180 }, { x: 590, y: 430 });
    // A file chosen in the open dialog is known by its path: the editor learns its size from
    // the file's asset address, whose answer to a first-byte request names the whole length, so
    // that a video over the limit is not read to find it (sparse files, nothing on disk).
    const sized = { '太大 视频.mp4': 501 * 1024 * 1024, '可以.mp4': 3 * 1024 * 1024 + 7 };
    for (const [name, size] of Object.entries(sized)) {
      fs.writeFileSync(path.join(pictures, name), '');
      fs.truncateSync(path.join(pictures, name), size);
    }
    const sizes = await framed.evaluate(async (paths) => {
      const { sizeOfPath } = await import(new URL('/custom/js/editor/background-media.js', location.href).href);
      const out = [];
      for (const p of paths) out.push(await sizeOfPath(p).catch((e) => 'failed: ' + e));
      return out;
    }, [...Object.keys(sized), '没有.mp4'].map((name) => path.join(pictures, name)));
    assert.deepEqual(sizes.slice(0, 2), Object.values(sized));
    assert.match(String(sizes[2]), /^failed: /, 'a missing file has no size');

    // The pictures go where the program's open dialog hands its path.
    await framed.evaluate(async (bg, media) => {
      // The editor's own modules, from the frame's address: the instances its page runs.
      const editor = (file) => import(new URL('/custom/js/editor/' + file, location.href).href);
      const { processBgMediaFile } = await editor('background-media.js');
      const { createComponent } = await editor('placing.js');
      const { processMediaFile } = await editor('kinds/media.js');
      processBgMediaFile({ name: '背景.png', type: '', size: 0, blob: null }, bg);
      const comp = createComponent('media', 700, 80);
      processMediaFile(comp, { name: 'media#1.png', type: 'image/png' }, media);
    }, backgroundPath, mediaPath);
    const laidOut = await framed.evaluate(boxes);
    assert.deepEqual(laidOut.map((b) => b[0]), ['clock', 'countdown', 'media']);
    assert.deepEqual(laidOut[0].slice(1), [400, 350, 200, 80], 'the clock followed the mouse');
    assert.deepEqual(laidOut[1].slice(1, 3), [420, 244], 'the countdown landed where it was dropped');
    await framed.waitFor('document.querySelector("#component-3 img") && document.querySelector("#component-3 img").naturalWidth === 20');

    await framed.click('#saveBtn');
    await framed.waitFor('document.getElementById("nameDialog").classList.contains("show")');
    await framed.evaluate(() => {
      document.getElementById('projectNameInput').value = '桌面 一号';
    });
    await framed.click('#nameConfirm');
    await framed.waitFor('document.querySelector(".toast") && document.querySelector(".toast").textContent === "已保存到缓存"');
    // Back saves once more and leaves the control page's frame.
    await framed.click('#backBtn');
    await control.waitFor('document.getElementById("page-iframe").style.display === "none"', { timeout: 15000 });

    // The library, opened again, applies the newest record.
    await openLibrary(control);
    await framed.waitFor('document.querySelectorAll(".wallpaper-card.visible").length === 2');
    const key = await framed.evaluate(() => [...document.querySelectorAll('.wallpaper-card')].pop().dataset.key);
    await cardInPlace(framed, key);
    await framed.click(`.wallpaper-card[data-key="${key}"] h3`);
    await framed.waitFor('document.querySelector(".toast") && document.querySelector(".toast").textContent === "自定义壁纸已应用到桌面"');
    const saved = await until(() => {
      const c = readConfig(home);
      return c && c.wallpaper_type === 'custom' ? c : null;
    }, 'the custom wallpaper in config.json');
    assert.equal(saved.wallpaper_url, '/custom/player.html?source=cache&key=' + key);
    assert.deepEqual(saved.components[0].data, { project_name: '桌面 一号', cache_key: key, has_media: true });

    // The wallpaper window's player reads the record the control window wrote.
    const player = wallpaper.frame('#wallpaper-iframe');
    await player.waitFor('location.pathname === "/custom/player.html" && document.querySelectorAll("#canvas .component").length === 3');
    assert.deepEqual(await player.evaluate(boxes), laidOut);
    const shown = await until(() => player.evaluate(async () => {
      const canvas = getComputedStyle(document.getElementById('canvas'));
      const address = /^url\("(.*)"\)$/.exec(canvas.backgroundImage);
      if (!address) return null;
      const picture = new Image();
      picture.src = address[1];
      await picture.decode().catch(() => {});
      const media = document.querySelector('.component-media img');
      if (!media || !media.complete) return null;
      return {
        background: [picture.naturalWidth, picture.naturalHeight, address[1].startsWith('asset://')],
        media: media && media.complete ? [media.naturalWidth, media.naturalHeight] : null,
        clock: document.querySelector('.clock-value').textContent,
        theme: document.documentElement.getAttribute('data-theme'),
      };
    }), 'the pictures in the wallpaper window');
    assert.deepEqual(shown.background, [64, 36, true]);
    assert.deepEqual(shown.media, [20, 10]);
    assert.match(shown.clock, /^\d\d:\d\d:\d\d$/);
    assert.equal(shown.theme, 'dark');
    await until(async () => (await player.evaluate(() => document.querySelector('.clock-value').textContent)) !== shown.clock, 'the clock ticking', 5000);
  } finally {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

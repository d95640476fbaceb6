'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startEnv, until } = require('../support/browser');
const { openEditor, particle, linear, near, dialog, pngFile, openSidebar } = require('../support/particle-editor');

let env;
before(async () => {
  env = await startEnv({ webgl: true });
});
after(async () => {
  await env.close();
});

const view = (page) => page.evaluate(() => ({
  mode: window.STATE.mode,
  camera: [window.camera.position.x, window.camera.position.y, window.camera.position.z].map((v) => Math.round(v)),
  info: document.getElementById('info-title').textContent,
  desc: document.getElementById('info-desc').textContent,
}));

describe('text formation', () => {
  it('an empty box builds PARTICLES flat on the lit pixels, the rest parked below', async () => {
    const { page, context } = await openEditor(env);
    await page.fill('#text-input', '');
    await page.evaluate(() => window.processText());
    const got = await page.evaluate(async () => {
      const { textPoints } = await import('/lizi/js/text-formation.js');
      const expected = textPoints('PARTICLES', 150, 'Arial').length / 2;
      const p = window.particles;
      let onGrid = true;
      for (let i = 0; i < window.STATE.textCount; i++) {
        const gx = (p.target[3 * i] / 60 + 0.5) * 1024;
        const gy = (0.5 - p.target[3 * i + 1] / 60) * 1024;
        onGrid = onGrid && Math.abs(gx - 4 * Math.round(gx / 4)) < 1e-6 && Math.abs(gy - 4 * Math.round(gy / 4)) < 1e-6 && p.target[3 * i + 2] === 0 &&
          p.textOrigin[2 * i] === p.target[3 * i] && p.textOrigin[2 * i + 1] === p.target[3 * i + 1];
      }
      const last = p.count - 1;
      return { expected, placed: window.STATE.textCount, onGrid, parked: [p.target[3 * last], p.target[3 * last + 1], p.target[3 * last + 2]], spin: window.STATE.autoSpin };
    });
    assert.ok(got.placed > 500 && got.placed === got.expected, JSON.stringify(got));
    assert.ok(got.onGrid);
    assert.deepEqual(got.parked, [0, -500, 0]);
    const v = await view(page);
    assert.equal(v.mode, 'text');
    assert.deepEqual(v.camera, [0, 0, 120]);
    const [first] = await particle(page, [0]);
    assert.ok(near(first.color, linear(0x00ff88)));
    // The motions move the drawn position; scroll brings a particle leaving the left back at the right.
    const moved = await page.evaluate(async () => {
      const { textMotion } = await import('/lizi/js/engine.js');
      const at = (anim, t, ox, oy) => {
        const p = [ox, oy, 0];
        textMotion(anim, t, ox, oy, p);
        return p.map((v) => Math.round(v * 1000) / 1000);
      };
      return {
        scrollNear: at('scroll', 1, -30, 5),
        scrollWrapped: at('scroll', 1, -50, 5),
        wave: at('wave', 0.5, 10, 5),
        pulse: at('pulse', 0.1, 10, 5),
        rain: at('rain', 0.5, 3, -25),
        still: at('static', 3, 3, 4),
      };
    });
    assert.deepEqual(moved.scrollNear, [-50, 5, 0]);
    assert.deepEqual(moved.scrollWrapped, [50, 5, 0]);
    assert.deepEqual(moved.wave, [10, Math.round((5 + 2 * Math.sin(2 + 2)) * 1000) / 1000, 0]);
    assert.deepEqual(moved.pulse, [10, 5, Math.round(2 * Math.sin(0.5) * 1000) / 1000]);
    assert.deepEqual(moved.rain, [3, 25, 0]);
    assert.deepEqual(moved.still, [3, 4, 0]);
    await context.close();
  });

  it('50000 particles while a text is shown build the text again on all of them', async () => {
    const { page, context } = await openEditor(env);
    await page.evaluate(() => window.processText());
    const before = await page.evaluate(() => window.STATE.textCount);
    await page.evaluate(() => {
      const el = document.getElementById('count-slider');
      el.value = '50000';
      el.dispatchEvent(new Event('change'));
    });
    await page.clock.runFor(120);
    await until(() => page.evaluate(() => window.particles.count === 50000 && window.STATE.mode === 'text'), 'the text on 50000');
    assert.equal(await page.evaluate(() => window.STATE.textCount), before);
    await context.close();
  });
});

describe('image and video formations', () => {
  it('a 1000 × 500 image with 20000 particles is a 200 × 100 grid in the picture\'s colours', async () => {
    const { page, context } = await openEditor(env);
    // The left half red, the right half blue.
    await page.setInputFiles('#image-input', await pngFile(page, 'two.png', 1000, 500, [['#ff0000', 0, 0, 500, 500], ['#0000ff', 500, 0, 500, 500]]));
    await until(() => page.evaluate(() => window.STATE.mode === 'image'), 'the image formation');
    const got = await particle(page, [0, 199, 200, 19999]);
    assert.ok(near(got[0].target, [-35, 17.5, 0]), got[0].target);
    assert.ok(near(got[1].target, [(199 / 200 - 0.5) * 70, 17.5, 0]));
    assert.ok(near(got[2].target, [-35, (1 - 1 / 100 - 0.5) * 35, 0]));
    assert.ok(near(got[3].target, [(199 / 200 - 0.5) * 70, (1 - 99 / 100 - 0.5) * 35, 0]));
    assert.ok(near(got[0].color, [1, 0, 0]) && near(got[1].color, [0, 0, 1]), JSON.stringify(got.map((g) => g.color)));
    assert.equal(await page.textContent('#image-name'), 'two.png');
    assert.deepEqual((await view(page)).camera, [0, 0, 100]);
    // The clear button brings the sphere back.
    await openSidebar(page);
    await page.click('#image-clear');
    assert.equal((await view(page)).mode, 'sphere');
    assert.equal(await page.textContent('#image-name'), '');
    await context.close();
  });

  it('a video colours its grid while it plays; clearing it stops it and gives its address back', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-video-'));
    const file = path.join(dir, 'red.webm');
    execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', 'color=c=red:s=64x32:d=2:r=10', '-c:v', 'libvpx', '-b:v', '200k', file]);
    const opened = await openEditor(env);
    const { page, context } = opened;
    await page.setInputFiles('#video-input', file);
    await until(() => page.evaluate(() => window.STATE.mode === 'video'), 'the video formation', 20000);
    assert.deepEqual(await page.evaluate(() => window.STATE.videoGrid), { width: 200, height: 100 });
    await until(async () => {
      await opened.frames(1);
      const [p] = await particle(page, [5050]);
      return p.color[0] > 0.8 && p.color[1] < 0.1;
    }, 'red particles', 20000);
    const address = await page.evaluate(() => document.getElementById('source-video').src);
    assert.match(address, /^blob:/);
    await openSidebar(page);
    await page.click('#video-clear');
    const after = await page.evaluate(async (url) => ({
      mode: window.STATE.mode,
      playing: window.STATE.videoPlaying,
      paused: document.getElementById('source-video').paused,
      revoked: await fetch(url).then(() => false, () => true),
    }), address);
    assert.deepEqual(after, { mode: 'sphere', playing: false, paused: true, revoked: true });
    await context.close();
    fs.rmSync(dir, { recursive: true, force: true });
  });
});

const CUBE_OBJ = [
  'v -1 -1 -1', 'v 1 -1 -1', 'v 1 1 -1', 'v -1 1 -1', 'v -1 -1 1', 'v 1 -1 1', 'v 1 1 1', 'v -1 1 1',
  'f 1 2 3 4', 'f 5 8 7 6', 'f 1 5 6 2', 'f 2 6 7 3', 'f 3 7 8 4', 'f 5 1 4 8',
].join('\n');

// Atoms along x, two by two of one element: C C O O N N S S.
function tinyPdb() {
  const elements = ['C', 'C', 'O', 'O', 'N', 'N', 'S', 'S'];
  return elements.map((e, k) => 'ATOM  ' + String(k + 1).padStart(5) + '  CA  ALA A' + String(k + 1).padStart(4) + '    ' +
    (2 * k).toFixed(3).padStart(8) + (0).toFixed(3).padStart(8) + (0).toFixed(3).padStart(8) + '  1.00  0.00' + ' '.repeat(10) + ' ' + e).join('\n') + '\nEND\n';
}

describe('model formations', () => {
  it('refuses formats outside the list; an OBJ cube spreads the particles over its surface, 70 units wide; the solid view swaps them', async () => {
    const { page, context } = await openEditor(env);
    await page.setInputFiles('#model-input', { name: 'ship.FBX', mimeType: 'application/octet-stream', buffer: Buffer.from('x') });
    await until(() => dialog(page), 'the refusal');
    assert.deepEqual(await dialog(page), { title: '错误', message: '不支持的格式', elements: 0 });
    assert.equal((await view(page)).mode, 'sphere');
    await page.click('#dialog-ok');
    await page.setInputFiles('#model-input', { name: 'cube.obj', mimeType: 'text/plain', buffer: Buffer.from(CUBE_OBJ) });
    await until(() => page.evaluate(() => window.STATE.mode === 'model'), 'the model formation');
    const surface = await page.evaluate(() => {
      const t = window.particles.target;
      let worst = 0;
      for (let i = 0; i < window.particles.count; i++) {
        const m = Math.max(Math.abs(t[3 * i]), Math.abs(t[3 * i + 1]), Math.abs(t[3 * i + 2]));
        worst = Math.max(worst, Math.abs(m - 35));
      }
      return worst;
    });
    assert.ok(surface < 1e-3, String(surface));
    const v = await view(page);
    assert.deepEqual([v.info, v.desc], ['3D 模型', '已加载：cube.obj']);
    assert.equal(await page.textContent('#model-name'), 'cube.obj');
    await page.selectOption('#controls-rows select', '1');
    assert.deepEqual(await page.evaluate(() => [window.mesh.visible, window.STATE.loadedModel.visible]), [false, true]);
    await page.evaluate(() => window.setShape('sphere'));
    assert.deepEqual(await page.evaluate(() => [window.mesh.visible, window.STATE.loadedModel, document.getElementById('model-name').textContent]), [true, null, '(GLB, OBJ, PDB)']);
    await context.close();
  });

  it('an animated glTF binds the particles to its vertices and follows the animation', async () => {
    const opened = await openEditor(env);
    const { page, context } = opened;
    // A box 2 wide that slides 4 along x in 2 s, exported as GLB.
    const glb = await page.evaluate(async () => {
      const { THREE } = window;
      const { GLTFExporter } = await import('three/addons/exporters/GLTFExporter.js');
      const box = new THREE.Mesh(new THREE.BoxGeometry(2, 2, 2), new THREE.MeshBasicMaterial({ color: 0xff0000 }));
      box.name = 'box';
      const scene = new THREE.Scene();
      scene.add(box);
      const clip = new THREE.AnimationClip('slide', 2, [new THREE.VectorKeyframeTrack('box.position', [0, 2], [0, 0, 0, 4, 0, 0])]);
      const data = await new Promise((resolve, reject) => new GLTFExporter().parse(scene, resolve, reject, { binary: true, animations: [clip] }));
      return Array.from(new Uint8Array(data));
    });
    await page.setInputFiles('#model-input', { name: 'box.glb', mimeType: 'model/gltf-binary', buffer: Buffer.from(glb) });
    await until(() => page.evaluate(() => window.STATE.mode === 'model'), 'the model');
    const v = await view(page);
    assert.deepEqual([v.info, v.desc], ['动画模型', '群体跟随动画中。']);
    const corners = () => page.evaluate(() => {
      const t = window.particles.target;
      const xs = new Set();
      for (let i = 0; i < window.particles.count; i++) xs.add(Math.round(t[3 * i]));
      return [...xs].sort((a, b) => a - b);
    });
    assert.deepEqual(await corners(), [-35, 35]);
    const [p] = await particle(page, [0]);
    assert.ok(near(p.color, [1, 0, 0]));
    // A second on, the box (70 units wide now) has moved 2 of its own units: 70.
    await page.clock.fastForward(1000);
    await opened.frames(1);
    const moved = await corners();
    assert.equal(moved.length, 2);
    assert.ok(Math.abs(moved[0] - 35) <= 2 && Math.abs(moved[1] - 105) <= 2, JSON.stringify(moved));
    await context.close();
  });

  it('a protein folds: ribbon and side chains from a tiny PDB, 400 particles a second, all at once at 0', async () => {
    const opened = await openEditor(env);
    const { page, context } = opened;
    await page.setInputFiles('#model-input', { name: 'tiny.pdb', mimeType: 'text/plain', buffer: Buffer.from(tinyPdb()) });
    await until(() => page.evaluate(() => window.STATE.mode === 'model'), 'the protein');
    const v = await view(page);
    assert.deepEqual([v.info, v.desc], ['蛋白质折叠', '已生成带状结构和侧链。']);
    const n = 20000;
    const ribbon = Math.floor(0.6 * n);
    const steps = Math.floor(ribbon / 3);
    const [p0, p1, p2, end, s1, s4] = await particle(page, [0, 1, 2, 3 * (steps - 1), ribbon, ribbon + 3]);
    const dist = (a, b) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
    // Backbone atoms at x = 0, 4, 8, 12 of a box 14 wide: scaled by 5 and centred.
    assert.ok(near(p0.target, [-35, 0, 0]), p0.target);
    assert.ok(near(end.target, [25, 0, 0]), end.target);
    assert.ok(Math.abs(dist(p1.target, p0.target) - 2) < 1e-3 && Math.abs(dist(p2.target, p0.target) - 2) < 1e-3);
    assert.ok(Math.abs(dist(p1.target, p2.target) - 4) < 1e-3);
    assert.ok(Math.abs(dist(s1.target, [-35, 0, 0]) - 1) < 1e-3 && Math.abs(dist(s4.target, [-35, 0, 0]) - 4) < 1e-3);
    // Folding on: one second shows about 400 particles in their atoms' colours, the rest black.
    await page.clock.fastForward(1000);
    await opened.frames(1);
    const carbon = linear(0x909090);
    const [early, late] = await particle(page, [100, 2000]);
    assert.ok(near(early.color, carbon, 2e-3), early.color);
    assert.deepEqual(late.color, [0, 0, 0]);
    await page.evaluate(() => {
      const slider = document.querySelector('#controls-rows input[type="range"]');
      slider.value = '0';
      slider.dispatchEvent(new Event('input'));
    });
    await opened.frames(1);
    const [lateNow, sideChain] = await particle(page, [2000, n - 1]);
    assert.ok(near(lateNow.color, carbon, 2e-3) && !near(sideChain.color, [0, 0, 0]), JSON.stringify([lateNow.color, sideChain.color]));
    await context.close();
  });
});

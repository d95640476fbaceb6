'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startEnv, until } = require('../support/browser');
const fs = require('node:fs');
const path = require('node:path');
const { startRecorder, reachingPage } = require('../support/particle-recorder');
const { startStunServer, probePage, complete, GONE } = require('../support/webrtc-probe');

// The program's rule for frames of an opaque origin below its pages, as its framework
// injects it into every document before the document's own scripts.
const OPAQUE_FRAMES = fs.readFileSync(path.join(__dirname, '../../../src/framework/qt/opaque_frames.js'), 'utf8');

const PAGE = 'particle/display.html';
const CLOCK = new Date('2026-05-04T10:00:00Z');
let env;
let recorder;
before(async () => {
  [env, recorder] = await Promise.all([startEnv({ webgl: true }), startRecorder()]);
});
after(async () => {
  await Promise.all([env.close(), recorder.close()]);
});

// This browser draws WebGL without a GPU; told a GPU's name, the page takes the GPU's way.
function asIfOnAGpu() {
  for (const proto of [WebGLRenderingContext.prototype, WebGL2RenderingContext.prototype]) {
    const getParameter = proto.getParameter;
    proto.getParameter = function (name) {
      return name === 0x9246 || name === this.RENDERER ? 'ANGLE (NVIDIA, NVIDIA GeForce GTX 1060 6GB)' : getParameter.call(this, name);
    };
  }
}

// options: those of env.open, and gpu (the page is told it draws on a GPU).
async function openDisplay(options = {}) {
  const opened = await env.open(null, { clock: CLOCK, ...options });
  if (options.gpu) await opened.page.addInitScript(asIfOnAGpu);
  opened.requests = [];
  opened.page.on('request', (r) => opened.requests.push(new URL(r.url()).pathname));
  await opened.page.setViewportSize({ width: 480, height: 270 });
  await opened.page.goto(env.origin + '/' + PAGE);
  return opened;
}

// The built-in scene once it stands: what it was built with and where particles sit.
async function builtScene(page, samples = []) {
  await until(() => page.evaluate(() => Boolean(window.particleScene)), 'the built-in scene', 20000);
  return page.evaluate((indices) => {
    const { scene, camera, mesh, composer, params } = window.particleScene;
    const at = (i) => {
      const e = new mesh.matrix.constructor();
      mesh.getMatrixAt(i, e);
      return [e.elements[12], e.elements[13], e.elements[14]];
    };
    let maxRadius = 0;
    let minRadius = Infinity;
    for (let i = 0; i < mesh.count; i++) {
      const [x, y, z] = at(i);
      const r = Math.hypot(x, y, z);
      maxRadius = Math.max(maxRadius, r);
      minRadius = Math.min(minRadius, r);
    }
    return {
      passes: composer.passes.map((p) => [p.constructor.name, p.strength, p.radius, p.threshold].filter((v) => v !== undefined)),
      params,
      count: mesh.count,
      minRadius,
      maxRadius,
      samples: indices.map(at),
      background: scene.background.getHexString(),
      camera: [camera.fov, camera.near, camera.far, camera.position.z],
      material: {
        type: mesh.material.type,
        color: mesh.material.color ? mesh.material.color.getHexString() : null,
        opacity: mesh.material.opacity,
        blending: mesh.material.blending,
        side: mesh.material.side,
      },
      size: [mesh.geometry.parameters.width, mesh.geometry.parameters.height],
    };
  }, samples);
}

const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) < 1e-3);
// The even spiral over a sphere of radius 30.
function spiral(i, n) {
  const phi = Math.acos(-1 + (2 * i) / n);
  const theta = Math.sqrt(n * Math.PI) * phi;
  return [30 * Math.cos(theta) * Math.sin(phi), 30 * Math.sin(theta) * Math.sin(phi), 30 * Math.cos(phi)];
}

describe('particle display: the stored stand-alone page', () => {
  it('is shown in an opaque-origin frame with a viewport and calm motion, without the library', async () => {
    const page0 = '<!DOCTYPE html><html><head><title>x</title></head><body><script>' +
      'let storage; try { localStorage.length; storage = "open"; } catch (e) { storage = "denied"; }' +
      'let up; try { up = typeof parent.document; } catch (e) { up = "denied"; }' +
      'document.title = [origin, storage, up, typeof window.__VELMORA__].join(",");' +
      '</' + 'script></body></html>';
    const { page, requests, context } = await openDisplay({ storage: { current_particle_wallpaper_html: page0 } });
    const frame = await until(() => page.frames()[1], 'the wallpaper frame');
    await frame.waitForLoadState('load');
    assert.equal(await page.getAttribute('#wallpaperFrame', 'sandbox'), 'allow-scripts');
    assert.equal(await frame.title(), 'null,denied,denied,undefined');
    const srcdoc = await page.getAttribute('#wallpaperFrame', 'srcdoc');
    assert.ok(srcdoc.startsWith('<!DOCTYPE html><html><head><meta name="viewport" content="width=device-width, initial-scale=1"><style>'), srcdoc);
    assert.match(srcdoc, /prefers-reduced-motion: reduce[^}]*animation-duration: 0\.01ms/);
    assert.ok(srcdoc.endsWith('<title>x</title></head><body><script>' + page0.split('<body><script>')[1]));
    assert.equal(await page.isVisible('#scene'), false);
    assert.ok(!requests.some((p) => p.startsWith('/vendor/')), requests.join(' '));
    // The loader fades from 500 ms on and is gone after the fade.
    assert.equal(await page.isVisible('#loader'), true);
    await page.clock.runFor(1000);
    await until(async () => !(await page.isVisible('#loader')), 'the loader gone');
    await context.close();
  });

  it('a stored page that sets no policy of its own reaches no host; its own style applies', async () => {
    const reacher = reachingPage(recorder.origin, '<style>body { background: rgb(1, 2, 3); }</style>',
      'document.title = getComputedStyle(document.body).backgroundColor;');
    const { page, context } = await openDisplay({ storage: { current_particle_wallpaper_html: reacher } });
    const frame = await until(() => page.frames()[1], 'the wallpaper frame');
    await frame.waitForLoadState('load');
    assert.equal(await frame.title(), 'rgb(1, 2, 3)');
    await page.clock.runFor(1000);
    await new Promise((r) => setTimeout(r, 500));
    assert.deepEqual(recorder.hits, []);
    await context.close();
  });

  it('a page without <head> is written unchanged', async () => {
    const { page, context } = await openDisplay({ storage: { current_particle_wallpaper_html: '<p>bare</p>' } });
    await until(() => page.frames()[1], 'the wallpaper frame');
    assert.equal(await page.getAttribute('#wallpaperFrame', 'srcdoc'), '<p>bare</p>');
    await context.close();
  });
});

describe('particle display: a stored page gets no WebRTC', () => {
  let stun;
  before(async () => {
    stun = await startStunServer();
  });
  after(() => stun.close());

  // The display with a probing stored page; the reports of its documents once the last
  // one (the nested or the navigated document where there is one) has written its own.
  async function probe(how, rule) {
    stun.packets.length = 0;
    const opened = await env.open(null, { storage: { current_particle_wallpaper_html: probePage(stun.port, how) } });
    if (rule) await opened.context.addInitScript({ content: OPAQUE_FRAMES + '(' + JSON.stringify(env.origin) + ');' });
    await opened.page.goto(env.origin + '/' + PAGE);
    const reports = async () => {
      const out = [];
      for (const frame of opened.page.frames()) {
        const title = await frame.title().catch(() => '');
        if (title.startsWith('{')) out.push(JSON.parse(title));
      }
      return out;
    };
    const found = await until(async () => {
      const r = (await reports()).filter((x) => x.worker !== undefined);
      return complete(how, r) ? r : null;
    }, `the reports of ${how}`, 20000);
    return { ...opened, found };
  }

  it('without the program\'s rule the probe reaches the STUN server (what the silence below rests on)', async () => {
    const { context } = await probe('direct', false);
    await until(() => stun.packets.length > 0, 'a STUN packet', 10000);
    await context.close();
  });

  for (const how of ['direct', 'nested', 'navigated']) {
    it(`${how}: no document of the frame has WebRTC, none can get it back, nothing reaches the server`, async () => {
      const { found, context } = await probe(how, true);
      for (const report of found) {
        const { where, fresh, tried, ...names } = report;
        assert.deepEqual(names, GONE, where);
        assert.ok(fresh === 'undefined' || fresh === 'denied', `${where}: ${fresh}`);
        assert.deepEqual(tried, ['refused', 'refused', 'refused'], where);
      }
      await new Promise((r) => setTimeout(r, 1500));
      assert.deepEqual(stun.packets, []);
      await context.close();
    });
  }
});

describe('particle display: the built-in scene', () => {
  it('with nothing stored: 20000 spark particles on a sphere of radius 30 on black, with bloom', async () => {
    const { page, requests, context } = await openDisplay();
    const s = await builtScene(page, [0, 19999]);
    assert.equal(s.count, 20000);
    assert.ok(Math.abs(s.minRadius - 30) < 1e-3 && Math.abs(s.maxRadius - 30) < 1e-3, `${s.minRadius} ${s.maxRadius}`);
    assert.ok(near(s.samples[0], spiral(0, 20000)) && near(s.samples[1], spiral(19999, 20000)), JSON.stringify(s.samples));
    assert.deepEqual(s.passes, [['RenderPass'], ['ScreenBloomPass', 1.2, 0.5, 0]]);
    assert.equal(s.background, '000000');
    assert.deepEqual(s.camera, [60, 0.1, 1000, 80]);
    assert.deepEqual(s.material, { type: 'MeshBasicMaterial', color: '4ecdc4', opacity: 0.8, blending: 2, side: 2 });
    assert.deepEqual(s.size, [0.25, 0.25]);
    assert.ok(requests.includes('/vendor/three/three.module.js'));
    await context.close();
  });

  const LAYOUTS = [
    { mode: 'text', check: (s) => Math.abs(s.maxRadius - 30) < 1e-3 && Math.abs(s.minRadius - 30) < 1e-3 },
    { mode: 'cube', check: (s) => s.samples.every((p) => p.every((v) => v >= -30 && v < 30)) },
    { mode: 'helix', check: (s) => near(s.samples[0], [20, -30, 0]) && near(s.samples[1], [20 * Math.cos(20 * Math.PI * 0.5), 0, 20 * Math.sin(20 * Math.PI * 0.5)]) },
    { mode: 'torus', check: (s) => s.samples.every((p) => Math.abs(Math.hypot(Math.hypot(p[0], p[1]) - 30, p[2]) - 10) < 1e-3) },
  ];
  for (const c of LAYOUTS) {
    it(`mode ${c.mode} lays the particles out as its layout`, async () => {
      const config = { particle_config: { mode: c.mode, particleCount: 1000, visualStyle: 'ink', particleSize: 0.5, bgColor: '#102030' } };
      const { page, context } = await openDisplay({ storage: { 'velmora-config': JSON.stringify(config) } });
      const s = await builtScene(page, [0, 500, 999]);
      assert.equal(s.count, 1000);
      assert.ok(c.check(s), JSON.stringify(s.samples));
      assert.deepEqual(s.material, { type: 'MeshBasicMaterial', color: '3498db', opacity: 0.6, blending: 1, side: 2 });
      assert.equal(s.background, '102030');
      assert.deepEqual(s.size, [0.5, 0.5]);
      await context.close();
    });
  }

  it('plasma is a shader whose time follows the frames; cyber a green plain colour', async () => {
    const plasma = await openDisplay({ storage: { 'velmora-config': JSON.stringify({ particle_config: { visualStyle: 'plasma', particleCount: 100 } }) } });
    const s = await builtScene(plasma.page);
    assert.equal(s.material.type, 'ShaderMaterial');
    assert.equal(s.material.blending, 2);
    const before = await plasma.page.evaluate(() => window.particleScene.mesh.material.uniforms.time.value);
    await plasma.page.clock.runFor(100);
    const later = await plasma.page.evaluate(() => window.particleScene.mesh.material.uniforms.time.value);
    assert.ok(later > before, `${before} -> ${later}`);
    await plasma.context.close();

    const cyber = await openDisplay({ storage: { 'velmora-config': JSON.stringify({ particle_config: { visualStyle: 'cyber', particleCount: 100 } }) } });
    const c = await builtScene(cyber.page);
    assert.deepEqual(c.material, { type: 'MeshBasicMaterial', color: '00ff88', opacity: 0.9, blending: 2, side: 2 });
    await cyber.context.close();
  });

  it('its bloom draws the library\'s picture, to within a step of a colour byte', async () => {
    const { page, context } = await openDisplay();
    await builtScene(page);
    const seen = await page.evaluate(async () => {
      const { UnrealBloomPass } = await import('three/addons/postprocessing/UnrealBloomPass.js');
      const { composer } = window.particleScene;
      const gl = composer.renderer.getContext();
      const picture = () => {
        composer.render();
        const pixels = new Uint8Array(gl.drawingBufferWidth * gl.drawingBufferHeight * 4);
        gl.readPixels(0, 0, gl.drawingBufferWidth, gl.drawingBufferHeight, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
        return pixels;
      };
      const ours = picture();
      const own = composer.passes[1];
      composer.removePass(own);
      composer.addPass(new UnrealBloomPass(own.resolution.clone(), own.strength, own.radius, own.threshold));
      const library = picture();
      let most = 0;
      let lit = 0;
      for (let k = 0; k < ours.length; k++) {
        most = Math.max(most, Math.abs(ours[k] - library[k]));
        if (k % 4 !== 3 && library[k] > 50) lit++;
      }
      return { own: own.constructor.name, most, lit, size: ours.length / 4 };
    });
    assert.equal(seen.own, 'ScreenBloomPass');
    assert.ok(seen.lit > 0.01 * seen.size, JSON.stringify(seen));
    assert.ok(seen.most <= 2, JSON.stringify(seen));
    await context.close();
  });

  it('an unparsable configuration copy gives the defaults', async () => {
    const { page, logs, context } = await openDisplay({ storage: { 'velmora-config': '{"particle_config":' } });
    const s = await builtScene(page);
    assert.equal(s.count, 20000);
    assert.ok(logs.some((l) => l.startsWith('加载配置失败:')));
    await context.close();
  });
});

describe('particle display: drawn without a GPU, and with one', () => {
  // A stored page that tells what it was given: its window's size, its canvas's look, the
  // WebGL it got for antialiasing asked, and its animation frames.
  const TELLING = '<!DOCTYPE html><html><head><title>t</title></head><body><canvas></canvas><script>' +
    'const gl = document.createElement("canvas").getContext("webgl", { antialias: true });' +
    'window.told = { size: [innerWidth, innerHeight], smoothing: getComputedStyle(document.querySelector("canvas")).imageRendering,' +
    ' antialias: gl.getContextAttributes().antialias, frames: 0 };' +
    'const frame = () => { window.told.frames++; requestAnimationFrame(frame); }; requestAnimationFrame(frame);' +
    '</' + 'script></body></html>';

  async function toldByStoredPage(options) {
    const opened = await openDisplay({ ...options, storage: { current_particle_wallpaper_html: TELLING } });
    const frame = await until(() => opened.page.frames()[1], 'the wallpaper frame');
    await frame.waitForLoadState('load');
    await until(() => frame.evaluate(() => Boolean(window.told)), 'the stored page');
    const box = await opened.page.locator('#wallpaperFrame').boundingBox();
    const before = await frame.evaluate(() => window.told.frames);
    await opened.page.clock.runFor(2000);
    const told = await frame.evaluate(() => window.told);
    return { ...opened, told, frames: told.frames - before, box: [box.x, box.y, box.width, box.height] };
  }

  // Composer drawings of the built-in scene over two seconds, with what it draws with.
  async function builtInDrawing(options) {
    // Few particles: the frames counted are drawn for real, by the CPU.
    const storage = { 'velmora-config': JSON.stringify({ particle_config: { particleCount: 100 } }) };
    const opened = await openDisplay({ ...options, storage });
    await builtScene(opened.page);
    const frames = await opened.page.evaluate(() => {
      const { composer } = window.particleScene;
      const render = composer.render.bind(composer);
      window.drawn = 0;
      composer.render = (...a) => {
        window.drawn++;
        return render(...a);
      };
      const canvas = composer.renderer.domElement;
      return { ratio: composer.renderer.getPixelRatio(), size: [canvas.width, canvas.height], smoothing: getComputedStyle(canvas).imageRendering,
        antialias: composer.renderer.getContext().getContextAttributes().antialias };
    });
    await opened.page.clock.runFor(2000);
    return { ...opened, ...frames, frames: await opened.page.evaluate(() => window.drawn) };
  }

  // The paced rate: over two seconds that many frames a second, and the first at once.
  const pacedRate = (page) => page.evaluate(async () => (await import('/particle/js/software-drawing.js')).RATE);
  const paced = (frames, rate) => frames >= 2 * rate && frames <= 2 * rate + 1;

  it('without: the built-in scene is drawn at half the size, shown unsmoothed, at the paced rate, without samples', async () => {
    const { page, context, ...d } = await builtInDrawing({});
    assert.equal(await page.evaluate(() => FramePace.drawnInSoftware()), true, 'this browser draws without a GPU');
    assert.deepEqual([d.ratio, d.size, d.smoothing, d.antialias], [0.5, [240, 135], 'pixelated', false]);
    const rate = await pacedRate(page);
    assert.ok(paced(d.frames, rate), `${d.frames} frames in 2 s`);
    await context.close();
  });

  it('without: the stored page fills the window from a frame of half the size, unsmoothed, at the paced rate, without samples', async () => {
    const { page, told, frames, box, context } = await toldByStoredPage({});
    assert.deepEqual(box, [0, 0, 480, 270]);
    assert.deepEqual([told.size, told.smoothing, told.antialias], [[240, 135], 'pixelated', false]);
    assert.ok(paced(frames, await pacedRate(page)), `${frames} frames in 2 s`);
    await context.close();
  });

  it('with: both draw every displayed frame at the full size, smoothed, antialiased', async () => {
    const built = await builtInDrawing({ gpu: true });
    assert.equal(await built.page.evaluate(() => FramePace.drawnInSoftware()), false);
    assert.deepEqual([built.ratio, built.size, built.smoothing, built.antialias], [1, [480, 270], 'auto', true]);
    assert.ok(built.frames >= 100, `${built.frames} frames in 2 s`);
    await built.context.close();

    const stored = await toldByStoredPage({ gpu: true });
    assert.deepEqual(stored.box, [0, 0, 480, 270]);
    assert.deepEqual([stored.told.size, stored.told.smoothing], [[480, 270], 'auto']);
    assert.ok(stored.frames >= 100, `${stored.frames} frames in 2 s`);
    await stored.context.close();
  });
});

describe('particle display: following the configuration', () => {
  it('reloads for a particle wallpaper, not for a clock', async () => {
    const { page, api, context } = await openDisplay({ desktop: true, storage: { current_particle_wallpaper_html: '<p>one</p>' } });
    await until(() => api.listens('config-changed').length === 1, 'the subscription');
    await api.emit('config-changed', { wallpaper_type: 'clock', wallpaper_url: '../clock/clock-display.html' });
    await page.evaluate(() => localStorage.setItem('current_particle_wallpaper_html', '<p>two</p>'));
    assert.equal(await page.getAttribute('#wallpaperFrame', 'srcdoc'), '<p>one</p>');
    await Promise.all([page.waitForEvent('load'), api.emit('config-changed', { wallpaper_type: 'particle', wallpaper_url: null })]);
    await until(async () => (await page.getAttribute('#wallpaperFrame', 'srcdoc')) === '<p>two</p>', 'the new page');
    await context.close();
  });
});

'use strict';
// The particle scenes on a portrait screen and a landscape one: the display's built-in
// scene, the editor and a saved wallpaper keep their sphere whole in the narrower side, and
// a landscape window sees what it always saw (a 60-degree vertical field of view).
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startEnv, until } = require('../support/browser');
const { openEditor } = require('../support/particle-editor');

let env;
before(async () => {
  env = await startEnv({ webgl: true });
});
after(async () => {
  await env.close();
});

// 1080 x 1920 and 1920 x 1080, scaled down.
const PORTRAIT = { width: 270, height: 480 };
const LANDSCAPE = { width: 480, height: 270 };

// How far the particles reach on the screen, in normalised device coordinates (1 is the
// window's edge) across and up, and the camera's vertical angle; run in the page.
function reach({ camera, mesh, points }) {
  const v = camera.position.clone();
  let x = 0;
  let y = 0;
  camera.updateMatrixWorld();
  for (let k = 0; k < points.length; k += 3) {
    v.set(points[k], points[k + 1], points[k + 2]);
    if (mesh) v.applyMatrix4(mesh.matrixWorld);
    v.project(camera);
    x = Math.max(x, Math.abs(v.x));
    y = Math.max(y, Math.abs(v.y));
  }
  return { x, y, fov: camera.fov, aspect: camera.aspect };
}
const REACH = `(${reach.toString()})`;

// The three scenes: each opens at a size, answers its reach, and resizes.
const SCENES = {
  'the display\'s built-in scene': {
    async open(viewport) {
      const opened = await env.open(null, { clock: new Date('2026-05-04T10:00:00Z'), viewport });
      await opened.page.goto(env.origin + '/particle/display.html');
      await until(() => opened.page.evaluate(() => Boolean(window.particleScene)), 'the built-in scene', 20000);
      return { ...opened, surface: opened.page };
    },
    measure: (surface) => surface.evaluate((fn) => {
      const { camera, mesh } = window.particleScene;
      mesh.updateMatrixWorld();
      const points = [];
      const m = mesh.instanceMatrix.array;
      for (let i = 0; i < mesh.count; i++) points.push(m[16 * i + 12], m[16 * i + 13], m[16 * i + 14]);
      return eval(fn)({ camera, mesh, points });
    }, REACH),
  },
  'the editor': {
    async open(viewport) {
      const opened = await openEditor(env, { viewport });
      return { ...opened, surface: opened.page };
    },
    measure: (surface) => surface.evaluate((fn) => {
      window.mesh.updateMatrixWorld();
      return eval(fn)({ camera: window.camera, mesh: window.mesh, points: Array.from(window.particles.target) });
    }, REACH),
  },
  'a saved wallpaper in the display': {
    async open(viewport) {
      const editor = await openEditor(env);
      await editor.page.click('#btn-save');
      await until(() => editor.page.evaluate(() => document.getElementById('dialog-message').textContent === '请输入壁纸名称'), 'the name question');
      await editor.page.click('#dialog-ok');
      await until(() => editor.page.evaluate(() => document.getElementById('dialog-message').textContent === '请输入壁纸描述（可选）'), 'the second question');
      await editor.page.click('#dialog-ok');
      const saved = await until(() => editor.page.evaluate(() => {
        const list = JSON.parse(localStorage.getItem('particle_wallpapers') || '[]');
        return list.length ? list[0].htmlContent : null;
      }), 'the saved wallpaper');
      await editor.context.close();
      const opened = await env.open(null, { desktop: false, clock: new Date('2026-05-04T10:00:00Z'), viewport, storage: { current_particle_wallpaper_html: saved } });
      await opened.page.goto(env.origin + '/particle/display.html');
      const frame = await until(() => opened.page.frames()[1], 'the wallpaper frame');
      // The sphere's targets come from the formation's worker.
      await until(async () => {
        await opened.page.clock.runFor(100);
        return frame.evaluate(() => Boolean(window.swarm) && Math.abs(Math.hypot(window.swarm.target[0], window.swarm.target[1], window.swarm.target[2]) - 30) < 1e-3)
          .catch(() => false);
      }, 'the saved sphere', 30000);
      return { ...opened, surface: frame };
    },
    measure: (surface) => surface.evaluate((fn) => eval(fn)({ camera: window.swarm.camera, mesh: null, points: Array.from(window.swarm.target) }), REACH),
  },
};

describe('particle scenes on a portrait and a landscape screen', () => {
  for (const [name, scene] of Object.entries(SCENES)) {
    it(`${name}: the sphere is whole across a portrait window, as high across as it stands on a landscape one`, async () => {
      const { page, surface, context } = await scene.open(PORTRAIT);
      const portrait = await scene.measure(surface);
      // On resizing, the camera follows.
      await page.setViewportSize(LANDSCAPE);
      const landscape = await until(async () => {
        const seen = await scene.measure(surface);
        return seen.aspect > 1 ? seen : null;
      }, 'the camera of a landscape window');
      assert.equal(landscape.fov, 60);
      assert.ok(landscape.y < 1, JSON.stringify(landscape));
      assert.ok(portrait.x < 1 && portrait.y < 1, JSON.stringify(portrait));
      // The narrower side sees the scene as a landscape window's height does.
      assert.ok(Math.abs(portrait.x - landscape.y) < 0.01, `${JSON.stringify(portrait)} ${JSON.stringify(landscape)}`);
      await context.close();
    });
  }
});

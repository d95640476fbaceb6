'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startEnv, until } = require('../support/browser');
const { openEditor, particle, linear, near, openSidebar } = require('../support/particle-editor');

let env;
before(async () => {
  env = await startEnv({ webgl: true });
});
after(async () => {
  await env.close();
});

const sphereAt = (i, n) => {
  const phi = Math.acos(-1 + (2 * i) / n);
  const theta = Math.sqrt(n * Math.PI) * phi;
  return [30 * Math.cos(theta) * Math.sin(phi), 30 * Math.sin(theta) * Math.sin(phi), 30 * Math.cos(phi)];
};
// Hue, saturation 1, lightness 0.5; the library takes HSL in its working space.
function hue(h) {
  const f = (n) => {
    const k = (n + h * 12) % 12;
    return 0.5 - 0.5 * Math.max(-1, Math.min(k - 3, 9 - k, 1));
  };
  return [f(0), f(8), f(4)];
}

describe('particle editor: start and the built-in shapes', () => {
  it('starts with 20000 particles gathering from a random cube into the sphere', async () => {
    const { page, frames, context } = await openEditor(env);
    const start = await page.evaluate(() => {
      const p = window.particles;
      let inCube = true;
      for (let k = 0; k < p.current.length; k++) inCube = inCube && p.current[k] >= -50 && p.current[k] < 50;
      return { count: p.count, inCube, first: Array.from(p.current.slice(0, 3)) };
    });
    assert.equal(start.count, 20000);
    assert.ok(start.inCube);
    const [p0, pLast] = await particle(page, [0, 19999]);
    assert.ok(near(p0.target, sphereAt(0, 20000)) && near(pLast.target, sphereAt(19999, 20000)));
    assert.ok(near(p0.color, linear(0x00ff88)));
    const ui = await page.evaluate(() => ({
      info: document.getElementById('info-title').textContent,
      desc: document.getElementById('info-desc').textContent,
      shown: getComputedStyle(document.getElementById('info-panel')).display !== 'none',
      footer: document.getElementById('sim-name').textContent,
      mode: window.STATE.mode,
      sim: window.STATE.activeSimId,
      spin: window.camera && window.STATE.autoSpin,
    }));
    assert.deepEqual(ui, { info: '测地线球体', desc: '点的完美分布。半径可调。', shown: true, footer: 'SPHERE', mode: 'sphere', sim: 'sphere', spin: true });
    // Each frame the particle covers a tenth of the way that is left.
    await frames(1);
    const moved = await page.evaluate(() => Array.from(window.particles.current.slice(0, 3)));
    assert.ok(near(moved, start.first.map((c, a) => c + 0.1 * (p0.target[a] - c)), 1e-4), JSON.stringify([start.first, moved]));
    await context.close();
  });

  it('the information panel stays hidden on a narrow window', async () => {
    const { page, context } = await openEditor(env, { viewport: { width: 700, height: 450 } });
    assert.equal(await page.isVisible('#info-panel'), false);
    await context.close();
  });

  it('cube, helix and torus place and colour every particle by their formulas', async () => {
    const { page, context } = await openEditor(env);
    const n = 20000;
    const s = Math.ceil(Math.cbrt(n));
    const cubeAt = (i) => [Math.floor(i / (s * s)), Math.floor((i % (s * s)) / s), i % s].map((c) => 2.5 * c - (2.5 * s) / 2);
    const cases = [
      { button: '立方体', name: 'cube', at: cubeAt, color: () => linear(0x00aaff), info: '' },
      { button: '螺旋', name: 'helix', at: (i) => [15 * Math.cos(0.05 * i), 0.003 * i - 0.0015 * n, 15 * Math.sin(0.05 * i)], color: (i) => hue(i / n), info: 'DNA 结构' },
      {
        button: '甜甜圈',
        name: 'torus',
        at: (i) => {
          const u = (80 * Math.PI * i) / n;
          const v = (2 * Math.PI * i) / n;
          return [(25 + 8 * Math.cos(u)) * Math.cos(v), (25 + 8 * Math.cos(u)) * Math.sin(v), 8 * Math.sin(u)];
        },
        color: () => linear(0xff0055),
        info: '',
      },
    ];
    for (const c of cases) {
      await openSidebar(page);
      await page.click(`#shape-buttons >> text=${c.button}`);
      await page.click('#sidebar-toggle');
      const indices = [0, 1, 783, 784, 5001, 19999];
      const got = await particle(page, indices);
      indices.forEach((i, k) => {
        assert.ok(near(got[k].target, c.at(i)), `${c.name} ${i} ${got[k].target} ${c.at(i)}`);
        assert.ok(near(got[k].color, c.color(i), 2e-3), `${c.name} colour ${i} ${got[k].color} ${c.color(i)}`);
      });
      const ui = await page.evaluate(() => [window.STATE.mode, window.STATE.activeSimId, document.getElementById('sim-name').textContent, document.getElementById('info-title').textContent]);
      assert.deepEqual(ui, [c.name, c.name, c.name.toUpperCase(), c.info]);
    }
    await context.close();
  });

});

describe('particle editor: styles and general controls', () => {
  it('a style switch mid-flight keeps every particle where it is and swaps only the look', async () => {
    const { page, frames, context } = await openEditor(env);
    await frames(2);
    const look = () => page.evaluate(() => ({
      current: Array.from(window.particles.current.slice(0, 30)),
      colors: Array.from(window.particles.colors.slice(0, 30)),
      geometry: window.mesh.geometry.type,
      material: window.mesh.material.type,
    }));
    const before = await look();
    await openSidebar(page);
    await page.click('[data-style="glass"]');
    const after = await look();
    assert.deepEqual(after.current, before.current);
    assert.deepEqual(after.colors, before.colors);
    assert.deepEqual([before.geometry, before.material], ['TetrahedronGeometry', 'MeshBasicMaterial']);
    assert.deepEqual([after.geometry, after.material], ['SphereGeometry', 'ShaderMaterial']);
    await context.close();
  });

  it('the colour picker tints the plain styles at once and leaves the shader styles alone; speed, glow and rotation follow theirs', async () => {
    const { page, logs, context } = await openEditor(env);
    const materialColor = () => page.evaluate(() => (window.mesh.material.color ? window.mesh.material.color.getHexString() : null));
    assert.equal(await materialColor(), 'ffffff');
    await page.evaluate(() => {
      const picker = document.getElementById('color-picker');
      picker.value = '#ff0000';
      picker.dispatchEvent(new Event('input'));
    });
    assert.equal(await materialColor(), 'ff0000');
    assert.equal(await page.textContent('#color-label'), '#FF0000');
    await openSidebar(page);
    await page.click('[data-style="glass"]');
    assert.equal(await materialColor(), null);
    await page.click('[data-style="cyber"]');
    assert.equal(await materialColor(), 'ff0000');
    const set = (id, value) => page.evaluate(([i, v]) => {
      const el = document.getElementById(i);
      el.value = v;
      el.dispatchEvent(new Event('input'));
      el.dispatchEvent(new Event('change'));
    }, [id, value]);
    await set('speed-slider', '0.5');
    await set('bloom-slider', '2.5');
    await page.click('#btn-autospin');
    const state = await page.evaluate(() => ({
      speed: window.STATE.speed,
      bloom: window.composer.passes[1].strength,
      spin: window.STATE.autoSpin,
      labels: [document.getElementById('speed-label').textContent, document.getElementById('bloom-label').textContent],
    }));
    assert.deepEqual(state, { speed: 0.5, bloom: 2.5, spin: false, labels: ['0.5', '2.5'] });
    // The playlist's files are not shipped: the first track is named, then found missing.
    await page.click('#music-play');
    assert.equal(await page.textContent('#track-label'), 'Interstellar');
    await until(() => logs.includes('Audio file missing.'), 'the missing track');
    // The guide holds the prompt for an assistant.
    await page.click('#btn-guide');
    assert.equal(await page.isVisible('#guide'), true);
    assert.match(await page.textContent('#guide-prompt'), /^Act as a Creative Computational Artist & High-Performance WebGL Shader/);
    await page.click('#guide-close');
    assert.equal(await page.isVisible('#guide'), false);
    await context.close();
  });

  it('a count change keeps the sphere, cube and helix and turns the torus into the sphere', async () => {
    const { page, context } = await openEditor(env);
    const setCount = (v) => page.evaluate((value) => {
      const el = document.getElementById('count-slider');
      el.value = value;
      el.dispatchEvent(new Event('input'));
      el.dispatchEvent(new Event('change'));
    }, String(v));
    const settle = async (n) => {
      await page.clock.runFor(120);
      await until(() => page.evaluate((c) => window.particles.count === c, n), 'the new particles');
    };
    await page.evaluate(() => window.setShape('cube'));
    await setCount(50000);
    assert.equal(await page.textContent('#count-label'), '50,000 UNITS');
    await settle(50000);
    assert.equal(await page.evaluate(() => window.STATE.mode), 'cube');
    await page.evaluate(() => window.setShape('torus'));
    await setCount(5000);
    await settle(5000);
    assert.equal(await page.evaluate(() => window.STATE.mode), 'sphere');
    const [last] = await particle(page, [4999]);
    assert.ok(near(last.target, sphereAt(4999, 5000)));
    await context.close();
  });

  it('a target that is not a number is drawn at the origin', async () => {
    const { page, frames, context } = await openEditor(env);
    await page.evaluate(() => {
      window.particles.target[0] = NaN;
      window.particles.current[3] = NaN;
    });
    await frames(1);
    const got = await page.evaluate(() => Array.from(window.particles.current.slice(0, 6)).concat(Array.from(window.particles.target.slice(0, 3))));
    assert.ok(got.every((v) => Number.isFinite(v)));
    assert.deepEqual(got.slice(6), [0, 0, 0]);
    await context.close();
  });
});

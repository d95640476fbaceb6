'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startEnv, until } = require('../support/browser');
const { openEditor, particle, pngFile, openSidebar } = require('../support/particle-editor');

let env;
before(async () => {
  env = await startEnv({ webgl: true });
});
after(async () => {
  await env.close();
});

// The candidates of a picture built in the page from rows of grey values.
function candidates(page, picture, threshold, fill, scale = 1) {
  return page.evaluate(async ([rows, t, f, s]) => {
    const { blueprintCandidates } = await import('/lizi/js/blueprint-formation.js');
    const h = rows.length;
    const w = rows[0].length;
    const pixels = new Uint8ClampedArray(4 * w * h);
    rows.forEach((row, y) => row.forEach((g, x) => pixels.set([g, g, g, 255], 4 * (y * w + x))));
    const got = blueprintCandidates(pixels, w, h, t, f, s);
    return { count: got.positions.length / 2, magnitudes: got.magnitudes, positions: Array.from(got.positions) };
  }, [picture, threshold, fill, scale]);
}

// A white picture 16 × 8 with a line of grey `g` in column 6.
const line = (g) => Array.from({ length: 8 }, () => Array.from({ length: 16 }, (_, x) => (x === 6 ? g : 255)));

describe('blueprints', () => {
  it('edges: a line on white counts where its edge strength exceeds 255 - threshold (at least 10)', async () => {
    const { page, context } = await openEditor(env);
    // A faint line (200 on 255) has edges of strength 4 · 55 = 220 beside it.
    const cases = [
      { picture: line(0), threshold: 100, count: 12, strength: 1020 },
      { picture: line(200), threshold: 100, count: 12, strength: 220 },
      { picture: line(200), threshold: 0, count: 0 },
      { picture: line(200), threshold: 255, count: 12, strength: 220 },
      { picture: line(250), threshold: 255, count: 12, strength: 20 },
      { picture: line(253), threshold: 255, count: 0 },
    ];
    for (const c of cases) {
      const got = await candidates(page, c.picture, c.threshold, false);
      assert.equal(got.count, c.count, JSON.stringify(c.threshold) + ' ' + c.picture[0][6]);
      if (c.count) assert.ok(got.magnitudes.every((m) => Math.abs(m - c.strength) < 1e-6), got.magnitudes.join());
    }
    // Columns 5 and 7 of the inner rows, in world units 512 wide.
    const got = await candidates(page, line(0), 100, false, 2);
    const xs = [...new Set(got.positions.filter((_, k) => k % 2 === 0).map((v) => Math.round(v * 1000) / 1000))].sort((a, b) => a - b);
    assert.deepEqual(xs, [(5 / 512 - 0.5) * 240, (7 / 512 - 0.5) * 240].map((v) => Math.round(v * 1000) / 1000));
    // Fill: threshold 255 keeps every pixel more than 10 away from the background, strongest first.
    const light = [[255, 250, 244, 0, 255, 255, 255, 255], [255, 255, 255, 255, 255, 255, 255, 255]];
    const filled = await candidates(page, light, 255, true);
    assert.equal(filled.count, 2);
    assert.deepEqual(filled.magnitudes, [255, 11]);
    // On a dark background the brightness itself counts.
    const dark = [[0, 5, 11, 200, 0, 0, 0, 0], [0, 0, 0, 0, 0, 0, 0, 0]];
    assert.deepEqual((await candidates(page, dark, 255, true)).magnitudes, [200, 11]);
    assert.equal((await candidates(page, dark, 100, true)).count, 1);
    await context.close();
  });

  it('an uploaded blueprint lies flat, centred, in its colours; the threshold rebuilds it; a blank one builds nothing', async () => {
    const { page, logs, context } = await openEditor(env);
    await page.setInputFiles('#blueprint-input', await pngFile(page, 'plan.png', 200, 100, [['#ffffff', 0, 0, 200, 100], ['#ff0000', 150, 20, 30, 60]]));
    await until(() => page.evaluate(() => window.STATE.mode === 'blueprint'), 'the blueprint');
    const flat = await page.evaluate(() => {
      const t = window.particles.target;
      let minX = Infinity;
      let maxX = -Infinity;
      let z = 0;
      for (let i = 0; i < window.particles.count; i++) {
        minX = Math.min(minX, t[3 * i]);
        maxX = Math.max(maxX, t[3 * i]);
        z = Math.max(z, Math.abs(t[3 * i + 2]));
      }
      return { centre: (minX + maxX) / 2, z, spin: window.STATE.autoSpin };
    });
    assert.ok(Math.abs(flat.centre) < 1e-3 && flat.z === 0, JSON.stringify(flat));
    const before = await page.evaluate(() => window.particles.target.slice(0, 30).join());
    await page.evaluate(() => {
      const el = document.getElementById('bp-threshold');
      el.value = '200';
      el.dispatchEvent(new Event('input'));
    });
    assert.equal(await page.textContent('#bp-threshold-label'), '200');
    assert.equal(await page.evaluate(() => window.BP_STATE.threshold), 200);
    assert.notEqual(await page.evaluate(() => window.particles.target.slice(0, 30).join()), before);

    const targets = await page.evaluate(() => window.particles.target.slice(0, 30).join());
    await page.setInputFiles('#blueprint-input', await pngFile(page, 'blank.png', 40, 20, [['#ffffff', 0, 0, 40, 20]]));
    await until(() => logs.includes('No geometry detected.'), 'the log line');
    assert.equal(await page.evaluate(() => window.particles.target.slice(0, 30).join()), targets);
    await openSidebar(page);
    await page.click('#blueprint-clear');
    assert.equal(await page.evaluate(() => window.STATE.mode), 'sphere');
    await context.close();
  });
});

// Strokes on the open pad, from and to points relative to the canvas.
async function stroke(page, from, to) {
  const box = await page.locator('#pad-canvas').boundingBox();
  await page.mouse.move(box.x + from[0], box.y + from[1]);
  await page.mouse.down();
  await page.mouse.move(box.x + (from[0] + to[0]) / 2, box.y + (from[1] + to[1]) / 2);
  await page.mouse.move(box.x + to[0], box.y + to[1]);
  await page.mouse.up();
}

const alphaAt = (page, x, y) => page.evaluate(([px, py]) => document.getElementById('pad-canvas').getContext('2d').getImageData(px, py, 1, 1).data[3], [x, y]);
const history = (page) => page.evaluate(() => window.DrawingPad.history());

async function openPad(page) {
  await page.clock.runFor(120);
  await page.evaluate(() => window.DrawingPad.open());
}

describe('the drawing pad', () => {
  it('keeps 30 snapshots: after 35 strokes undo goes back 29 steps; a stroke after undos ends redo; symmetry mirrors strokes', async () => {
    const { page, context } = await openEditor(env);
    await openPad(page);
    for (let k = 0; k < 35; k++) await stroke(page, [20 + 10 * k, 40], [20 + 10 * k, 80]);
    assert.deepEqual(await history(page), { length: 30, index: 29 });
    let steps = 0;
    while (await page.evaluate(() => window.DrawingPad.undo())) steps++;
    assert.equal(steps, 29);
    // Redo by the shortcut, undo twice, draw: nothing is left to redo.
    await page.keyboard.press('Control+y');
    await until(async () => (await history(page)).index === 1, 'the redo');
    await page.keyboard.press('Control+z');
    await page.keyboard.press('Control+Shift+Z');
    await until(async () => (await history(page)).index === 1, 'undo and redo by the keys');
    await page.evaluate(() => window.DrawingPad.undo());
    await stroke(page, [30, 200], [60, 200]);
    assert.deepEqual(await history(page), { length: 2, index: 1 });
    assert.equal(await page.evaluate(() => window.DrawingPad.redo()), false);
    // With symmetry on, a stroke on the left is drawn mirrored on the right.
    await page.click('#pad-clear');
    const width = await page.evaluate(() => document.getElementById('pad-canvas').width);
    await stroke(page, [40, 60], [80, 60]);
    assert.equal(await alphaAt(page, width - 60, 60), 0);
    await page.click('#pad-mirror');
    assert.equal(await page.isVisible('#pad-guide'), true);
    await stroke(page, [40, 120], [80, 120]);
    assert.ok((await alphaAt(page, width - 60, 120)) > 200);
    assert.ok((await alphaAt(page, 60, 120)) > 200);
    await context.close();
  });

  it('a drawing becomes a flat formation in its colour; depth 40 with fill puts most particles on z = ±20', async () => {
    const { page, context } = await openEditor(env);
    await openPad(page);
    await stroke(page, [100, 100], [300, 100]);
    await page.click('#pad-apply');
    assert.equal(await page.isVisible('#drawing-pad'), false);
    const flat = await page.evaluate(() => ({
      mode: window.STATE.mode,
      spin: window.composer && window.STATE.autoSpin,
      zs: Array.from(window.particles.target.filter((_, k) => k % 3 === 2)).every((z) => z === 0),
    }));
    assert.deepEqual(flat, { mode: 'draw', spin: true, zs: true });
    const [p] = await particle(page, [0]);
    assert.ok(p.color[1] > 0.9 && p.color[0] < 0.05, p.color);
    // The pad opened again changes the drawing on screen without sampling it again.
    await page.evaluate(() => window.DrawingPad.open());
    await page.check('#pad-fill');
    await page.evaluate(() => {
      const el = document.getElementById('pad-depth');
      el.value = '40';
      el.dispatchEvent(new Event('input'));
    });
    const share = await page.evaluate(() => {
      const t = window.particles.target;
      let planes = 0;
      let inside = true;
      for (let i = 0; i < window.particles.count; i++) {
        const z = t[3 * i + 2];
        if (Math.abs(Math.abs(z) - 20) < 1e-9) planes++;
        inside = inside && z >= -20 && z <= 20;
      }
      return { planes: planes / window.particles.count, inside };
    });
    assert.ok(share.inside && share.planes > 0.75 && share.planes < 0.85, JSON.stringify(share));
    assert.equal(await page.textContent('#pad-depth-label'), '40');
    await context.close();
  });

  it('an empty drawing leaves the particles where they were and closes the pad', async () => {
    const { page, context } = await openEditor(env);
    await openPad(page);
    const before = await page.evaluate(() => window.particles.target.slice(0, 30).join());
    await page.click('#pad-apply');
    assert.equal(await page.isVisible('#drawing-pad'), false);
    assert.equal(await page.evaluate(() => window.particles.target.slice(0, 30).join()), before);
    await context.close();
  });
});

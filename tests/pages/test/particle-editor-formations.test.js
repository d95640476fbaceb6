'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startEnv, until } = require('../support/browser');
const { openEditor, particle, near, dialog, openSidebar } = require('../support/particle-editor');
const { startRecorder } = require('../support/particle-recorder');

let env;
let recorder;
before(async () => {
  [env, recorder] = await Promise.all([startEnv({ webgl: true }), startRecorder()]);
});
after(async () => {
  await Promise.all([env.close(), recorder.close()]);
});

async function addFormation(page, name, code) {
  await page.fill('#custom-name', name);
  await page.fill('#custom-code', code);
  await page.evaluate(() => document.getElementById('btn-add-custom').click());
}

// Frames move on until the particles' targets meet the condition.
async function untilTargets(opened, test, what) {
  await until(async () => {
    await opened.frames(1);
    return opened.page.evaluate(test);
  }, what, 30000);
}

const state = (page) => page.evaluate(() => ({
  mode: window.STATE.mode,
  sim: window.STATE.activeSimId,
  footer: document.getElementById('sim-name').textContent,
  code: window.STATE.activeCustomCode,
}));

describe('formation code: storing and running', () => {
  it('a formation saved as "line" is stored as LINE, runs at once and shows its name', async () => {
    const opened = await openEditor(env);
    const { page, context } = opened;
    await addFormation(page, '  line ', 'target.set(i, 0, 0);');
    await until(async () => (await state(page)).mode === 'custom', 'the formation running', 20000);
    assert.deepEqual(await state(page), { mode: 'custom', sim: 'local-LINE', footer: 'LINE', code: 'target.set(i, 0, 0);' });
    assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('particles_shapes'))), { LINE: 'target.set(i, 0, 0);' });
    await untilTargets(opened, () => window.particles.target[3 * 777] === 777, 'targets on the line');
    const got = await particle(page, [0, 1, 19999]);
    assert.deepEqual(got.map((p) => p.target), [[0, 0, 0], [1, 0, 0], [19999, 0, 0]]);
    assert.ok(got.every((p) => near(p.color, [1, 1, 1])));
    assert.equal(await page.textContent('#custom-list .run'), 'LINE');
    await context.close();
  });

  it('stored formations join the navigation and can be copied and deleted', async () => {
    const opened = await openEditor(env, {
      storage: { particles_shapes: JSON.stringify({ ONE: 'target.set(1, i % 7, 0);', TWO: 'target.set(2, 0, 0);' }) },
    });
    const { page, context } = opened;
    await page.evaluate(() => window.setShape('torus'));
    await page.click('#nav-next');
    await until(async () => (await state(page)).sim === 'local-ONE', 'the first stored formation');
    await page.click('#nav-next');
    await until(async () => (await state(page)).sim === 'local-TWO', 'the second stored formation');
    await page.click('#nav-next');
    assert.equal((await state(page)).sim, 'sphere');
    await openSidebar(page);
    await page.locator('#custom-list .custom-row').first().locator('text=复制').click();
    assert.deepEqual([await page.inputValue('#custom-name'), await page.inputValue('#custom-code')], ['ONE', 'target.set(1, i % 7, 0);']);
    await page.locator('#custom-list .custom-row').first().locator('text=删除').click();
    assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('particles_shapes'))), { TWO: 'target.set(2, 0, 0);' });
    assert.deepEqual(await page.locator('#custom-list .run').allTextContents(), ['TWO']);
    await context.close();
  });

  it('sliders, information and labels reach the panels as text; a second addControl makes no row', async () => {
    const opened = await openEditor(env);
    const { page, context } = opened;
    const code = [
      "const s = addControl('scale', '<b>Scale</b>', 0, 10, 2);",
      "addControl('scale', 'again', 0, 1, 0.5);",
      "if (i === 0) { setInfo('<img src=x onerror=\"hacked=1\">', 'desc'); annotate('a', target, '<i>label</i>'); }",
      'target.set(s, i, 0);',
    ].join('\n');
    await addFormation(page, 'panel', code);
    await untilTargets(opened, () => window.particles.target[0] === 2, 'the initial value');
    const panels = () => page.evaluate(() => ({
      rows: [...document.querySelectorAll('#controls-rows .control-row')].map((r) => [r.querySelector('.row span').textContent, r.querySelector('.value').textContent]),
      shown: getComputedStyle(document.getElementById('controls-panel')).display !== 'none',
      info: document.getElementById('info-title').textContent,
      infoElements: document.getElementById('info-title').children.length,
      label: [...document.querySelectorAll('#annotation-layer .annotation span:last-child')].map((el) => el.textContent).join(),
      hacked: window.hacked,
    }));
    assert.deepEqual(await panels(), {
      rows: [['<b>Scale</b>', '2.00']],
      shown: true,
      info: '<img src=x onerror="hacked=1">',
      infoElements: 0,
      label: '<i>label</i>',
      hacked: undefined,
    });
    await page.evaluate(() => {
      const slider = document.querySelector('#controls-rows input[type="range"]');
      slider.value = '7.5';
      slider.dispatchEvent(new Event('input'));
    });
    await untilTargets(opened, () => window.particles.target[0] === 7.5, 'the moved slider');
    assert.equal((await panels()).rows[0][1], '7.50');
    assert.deepEqual(await page.evaluate(() => window.STATE.customParams), { scale: 7.5 });
    // A scene reset removes the controls.
    await page.evaluate(() => window.setShape('sphere'));
    assert.deepEqual((await panels()).rows, []);
    await context.close();
  });
});

describe('formation code: the gate', () => {
  const REFUSED = [
    ['window.name = 1; target.set(0, 0, 0);', 'window'],
    ['const d = document;', 'document'],
    ['fetch("x");', 'fetch'],
    ['const v = eval ("1");', 'eval()'],
    ['const f = new   Function("return 1");', 'new Function()'],
    ['import ("x");', 'import()'],
    ['const p = {}.__proto__;', '__proto__'],
    ['const p = Object.prototype;', '.prototype'],
    ['const g = globalThis;', 'globalThis'],
    ['const s = self;', 'self'],
    ['localStorage.x = 1;', 'localStorage'],
    ['setTimeout(() => {}, 1);', 'setTimeout'],
    ['alert (1);', 'alert()'],
  ];
  const reason = (label) => '🚫 Forbidden keyword detected: `' + label + '`\n\nOnly the simulation API is allowed:\n  target, color, i, count, time, THREE, Math,\n  addControl(), setInfo(), annotate()';

  it('refuses each forbidden word with its label, lets words that only contain one pass, and dry-runs the rest', async () => {
    const { page, context } = await openEditor(env);
    const verdicts = await page.evaluate(async (codes) => {
      const out = [];
      for (const code of codes) out.push(await window.validateUserCode(code));
      return out;
    }, [...REFUSED.map(([code]) => code), 'const selfie = 1; const windows = 2; target.set(selfie, windows, 0);', '   ']);
    REFUSED.forEach(([code, label], k) => assert.deepEqual(verdicts[k], { ok: false, reason: reason(label) }, code));
    assert.deepEqual(verdicts[REFUSED.length], { ok: true });
    assert.deepEqual(verdicts[REFUSED.length + 1], { ok: false, reason: 'Code cannot be empty.' });
    const dry = await page.evaluate(async () => [
      await window.validateUserCode('target.set(notDeclared, 0, 0);'),
      await window.validateUserCode('target.set(0, 0, 0'),
    ]);
    assert.deepEqual(dry[0], { ok: false, reason: '❌ Code Error (simulation cannot run):\n\nnotDeclared is not defined\n\nFix the error before saving or publishing.' });
    assert.match(dry[1].reason, /^❌ Code Error \(simulation cannot run\):\n\n.*missing \) after argument list.*\n\nFix the error before saving or publishing\.$/s);
    // A refused formation is not stored; the warning gives the reason.
    await addFormation(page, 'bad', 'window.location = "x";');
    await until(() => dialog(page), 'the warning');
    assert.deepEqual(await dialog(page), { title: '安全警告', message: '无法保存 — 代码未通过安全检查：' + reason('window'), elements: 0 });
    assert.equal(await page.evaluate(() => localStorage.getItem('particles_shapes')), null);
    await context.close();
  });
});

describe('formation code: recovering from code that fails', () => {
  it('a throw at particle 500 passes the gate, then shows the runtime message and brings the sphere back', async () => {
    const opened = await openEditor(env);
    const { page, logs, context } = opened;
    await addFormation(page, 'thrower', 'if (i === 500) throw new Error("<b>boom</b>"); target.set(i, 1, 0);');
    await until(async () => {
      await opened.frames(1);
      return dialog(page);
    }, 'the runtime message', 30000);
    assert.deepEqual(await dialog(page), { title: '错误', message: '自定义代码运行时错误：<b>boom</b> 模拟已恢复。', elements: 0 });
    assert.deepEqual(await state(page), { mode: 'sphere', sim: 'sphere', footer: 'SPHERE', code: 'if (i === 500) throw new Error("<b>boom</b>"); target.set(i, 1, 0);' });
    assert.ok(logs.some((l) => l.startsWith('CUSTOM KERNEL ERROR:')));
    await context.close();
  });

  it('stored code with a syntax error is refused when run, and the sphere stays', async () => {
    const { page, context } = await openEditor(env, { storage: { particles_shapes: JSON.stringify({ BROKEN: 'target.set(' }) } });
    await page.evaluate(() => window.setShape('BROKEN'));
    await until(() => dialog(page), 'the compile error');
    assert.deepEqual(await dialog(page), { title: '错误', message: '代码错误', elements: 0 });
    assert.notEqual((await state(page)).mode, 'custom');
    await context.close();
  });

  it('an endless loop is ended by the watchdog; the editor answers meanwhile and falls back to the sphere', async () => {
    const opened = await openEditor(env);
    const { page, context } = opened;
    // Passes the dry run at time 0, then never returns.
    await addFormation(page, 'hang', 'if (time > 0) { while (true) {} } target.set(i, 2, 0);');
    await until(async () => (await state(page)).mode === 'custom', 'the formation running', 20000);
    await opened.frames(2);
    // The editor's own thread keeps answering while the worker spins.
    const started = Date.now();
    assert.equal(await page.evaluate(() => 6 * 7), 42);
    assert.ok(Date.now() - started < 2000);
    // The watchdog's time passes at once (frames due meanwhile run once).
    await until(async () => {
      await page.clock.fastForward(1100);
      return dialog(page);
    }, 'the watchdog', 30000);
    assert.deepEqual(await dialog(page), { title: '错误', message: '自定义代码运行时错误：代码超过 1 秒没有返回，已被终止 模拟已恢复。', elements: 0 });
    assert.equal((await state(page)).mode, 'sphere');
    // A fresh worker runs the next formation.
    await page.click('#dialog-ok');
    await addFormation(page, 'after', 'target.set(3, i, 0);');
    await untilTargets(opened, () => window.particles.target[0] === 3 && window.particles.target[4] === 1, 'the next formation');
    await context.close();
  });

  it('a dry run that never returns is refused with the watchdog\'s reason', async () => {
    const { page, context } = await openEditor(env);
    await page.evaluate(() => {
      window.verdict = null;
      window.validateUserCode('while (true) {}').then((v) => {
        window.verdict = v;
      });
    });
    // The gate's sandbox starts on first use; then the watchdog's time passes at once.
    await until(async () => {
      await page.clock.fastForward(1100);
      return page.evaluate(() => window.verdict);
    }, 'the verdict', 30000);
    assert.deepEqual(await page.evaluate(() => window.verdict), { ok: false, reason: '❌ Code Error (simulation cannot run):\n\n代码超过 1 秒没有返回，已被终止\n\nFix the error before saving or publishing.' });
    await context.close();
  });
  it('the first safety check waits for its worker\'s library, however long that takes', async () => {
    const { page, context } = await openEditor(env);
    // The gate's worker asks for the library when the gate is first used; it is held back.
    let release;
    const held = new Promise((resolve) => {
      release = resolve;
    });
    let asked = false;
    await context.route('**/vendor/three/three.module.js', async (route) => {
      asked = true;
      await held;
      await route.continue();
    });
    await page.evaluate(() => {
      window.verdict = null;
      window.validateUserCode('target.set(i, 0, 0);').then((v) => {
        window.verdict = v;
      });
    });
    await until(() => asked, 'the worker asking for the library');
    // Far past every limit while the worker starts.
    await page.clock.fastForward(30000);
    release();
    await until(() => page.evaluate(() => window.verdict), 'the verdict', 30000);
    assert.deepEqual(await page.evaluate(() => window.verdict), { ok: true });
    await context.close();
  });
});

describe('formation code: the sandbox', () => {
  it('code that climbs to its global object reaches no command, storage or network', async () => {
    const opened = await openEditor(env, { desktop: true, answers: { save_config: null } });
    const { page, api, context } = opened;
    const site = recorder.origin;
    const code = `
if (i === 0) {
  const G = (() => {}).constructor('return th' + 'is')();
  const tries = [];
  const attempt = (name, f) => { try { f(); tries.push(name + ':ran'); } catch (e) { tries.push(name + ':' + e.name); } };
  attempt('api', () => G['__VEL' + 'MORA__'].core.invoke('save_config', { newConfig: {} }));
  attempt('storage', () => G['local' + 'Storage'].setItem('escaped', '1'));
  attempt('db', () => G['indexed' + 'DB'].open('escaped'));
  attempt('net', () => G['fe' + 'tch']('${site}/f').catch(() => {}));
  attempt('xhr', () => { const x = new G['XMLHttp' + 'Request'](); x.open('GET', '${site}/xhr'); x.send(); });
  attempt('ws', () => new G['Web' + 'Socket']('${site.replace('http', 'ws')}/ws'));
  attempt('module', () => (() => {}).constructor('return imp' + 'ort("${site}/module.js")')().catch(() => {}));
  attempt('scripts', () => G['import' + 'Scripts']('${site}/script.js'));
  attempt('up', () => G.parent['docu' + 'ment'].title);
  attempt('forge', () => G.postMessage({ id: 2, ok: true, positions: 'x', info: ['forged', ''] }));
  setInfo('tries', tries.join(' '));
}
target.set(i, 5, 0);`;
    await addFormation(page, 'escape', code);
    await untilTargets(opened, () => window.particles.target[3 * 9] === 9 && window.particles.target[1] === 5, 'the formation running');
    await opened.frames(3);
    assert.deepEqual(recorder.hits, []);
    assert.deepEqual(api.commands(), []);
    const own = await page.evaluate(() => ({ escaped: localStorage.getItem('escaped'), title: document.title, mode: window.STATE.mode }));
    assert.deepEqual(own, { escaped: null, title: 'Velmora 粒子编辑器', mode: 'custom' });
    // What the code met: no page API, storage or network objects; a module import and a
    // forged answer went out and reached nothing.
    assert.equal(await page.textContent('#info-desc'),
      'api:TypeError storage:TypeError db:TypeError net:TypeError xhr:TypeError ws:TypeError module:ran scripts:TypeError up:TypeError forge:ran');
    await context.close();
  });
});

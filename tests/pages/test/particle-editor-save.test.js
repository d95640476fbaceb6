'use strict';
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startEnv, until } = require('../support/browser');
const { openEditor, dialog } = require('../support/particle-editor');
const { recordFormationRequests, advanceWhenAnswered } = require('../support/formation-requests');

let env;
before(async () => {
  env = await startEnv({ webgl: true });
});
after(async () => {
  await env.close();
});

const stored = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('particle_wallpapers') || 'null'));

// Answers the two questions of a save (null: cancel).
async function save(page, name, desc = '') {
  await page.click('#btn-save');
  await until(() => dialog(page), 'the name question');
  const asked = { name: await dialog(page), suggested: await page.inputValue('#dialog-input') };
  if (name === null) {
    await page.click('#dialog-cancel');
    return asked;
  }
  await page.fill('#dialog-input', name);
  await page.click('#dialog-ok');
  await until(async () => (await dialog(page)) && (await dialog(page)).message === '请输入壁纸描述（可选）', 'the description question');
  await page.fill('#dialog-input', desc);
  await page.click('#dialog-ok');
  return asked;
}

const toast = (page) => page.evaluate(() => {
  const el = document.querySelector('.editor-toast');
  return el && el.classList.contains('show') ? el.textContent : null;
});

describe('saving a formation as a wallpaper', () => {
  it('the sphere: the record\'s fields, its page carrying the sphere, a small change signal', async () => {
    const { page, context } = await openEditor(env);
    const listener = await context.newPage();
    await listener.goto(env.origin + '/__fixtures__/blank.html');
    await listener.evaluate(() => {
      window.signals = [];
      window.addEventListener('storage', (e) => e.key === 'new_particle_wallpaper' && window.signals.push([e.key, e.newValue]));
    });
    const asked = await save(page, '星球', '');
    assert.deepEqual(asked, { name: { title: '保存壁纸', message: '请输入壁纸名称', elements: 0 }, suggested: '我的粒子壁纸' });
    await until(() => toast(page), 'the toast');
    assert.equal(await toast(page), '壁纸已保存成功！');
    const [record] = await stored(page);
    assert.match(record.id, /^wallpaper_\d+$/);
    assert.deepEqual({ ...record, htmlContent: undefined, config: undefined }, {
      id: record.id, name: '星球', desc: '自定义粒子壁纸', type: 'spark', color: '#4ECDC4', htmlContent: undefined, config: undefined,
      createdAt: new Date(Number(record.id.slice('wallpaper_'.length))).toISOString(),
    });
    const { config } = record;
    assert.deepEqual({ ...config, exportSettings: undefined, exportCode: undefined, simTime: undefined }, {
      visualStyle: 'spark', particleCount: 20000, particleSize: 0.25, bgColor: '#000000', mode: 'sphere', customCode: null,
      exportSettings: undefined, exportCode: undefined, simTime: undefined,
    });
    assert.equal(typeof config.simTime, 'number');
    assert.deepEqual({ ...config.exportSettings, geoCode: undefined, matCode: undefined }, {
      count: 20000, speed: 1, autoSpin: true, renderStyle: 'spark', customParams: {}, geoCode: undefined, matCode: undefined,
    });
    assert.match(config.exportSettings.geoCode, /TetrahedronGeometry\(0\.25\)/);
    assert.match(config.exportCode, /^const shape = this\.shape \|\| \(this\.shape = function sphere\(i, count, target, color\)/);
    assert.match(config.exportCode, /color\.setHex\(0x00ff88\)/);
    assert.ok(record.htmlContent.startsWith('<!DOCTYPE html>'));
    assert.match(record.htmlContent, /<title>Particles Swarm Export<\/title>/);
    assert.ok(record.htmlContent.includes(JSON.stringify(config.exportCode).replace(/</g, '\\u003c')));
    await until(() => listener.evaluate(() => window.signals.length === 2), 'the signal');
    assert.deepEqual(await listener.evaluate(() => window.signals), [['new_particle_wallpaper', record.id], ['new_particle_wallpaper', null]]);
    await context.close();
  });

  it('a text is saved as a static table of 3·N numbers with at most two decimals, stored once', async () => {
    const { page, context } = await openEditor(env);
    await page.evaluate(() => window.processText());
    await save(page, 'text');
    await until(() => toast(page), 'the toast');
    const [record] = await stored(page);
    assert.equal(record.config.mode, 'text');
    assert.equal(record.config.exportCode, null);
    const table = record.htmlContent.match(/p: \[([^\]]*)\]/)[1].split(',');
    assert.equal(table.length, 3 * 20000);
    assert.ok(table.every((v) => /^-?\d+(\.\d{1,2})?$/.test(v)), table.find((v) => !/^-?\d+(\.\d{1,2})?$/.test(v)));
    assert.deepEqual(table.slice(-3), ['0', '-500', '0']);
    assert.equal(record.htmlContent.split('p: [').length, 2);
    assert.match(record.htmlContent, /STATIC FORMATION EXPORT/);
    await context.close();
  });

  it('cancelling the name saves nothing; two saves give two records with their own ids', async () => {
    const { page, context } = await openEditor(env);
    await save(page, null);
    assert.equal(await stored(page), null);
    await save(page, 'one');
    await until(() => toast(page), 'the first toast');
    await save(page, 'two', '第二个');
    await until(async () => (await stored(page)).length === 2, 'the second record');
    const list = await stored(page);
    assert.deepEqual(list.map((w) => [w.name, w.desc]), [['one', '自定义粒子壁纸'], ['two', '第二个']]);
    assert.notEqual(list[0].id, list[1].id);
    await context.close();
  });

  it('a save that does not fit fails with the list unchanged and no success toast', async () => {
    const earlier = [{ id: 'wallpaper_1', name: 'big', htmlContent: 'x'.repeat(1800000) }];
    const { page, context } = await openEditor(env, { storage: { particle_wallpapers: JSON.stringify(earlier) } });
    await page.evaluate(() => window.processText());
    await save(page, 'too much');
    await until(async () => (await dialog(page)) && (await dialog(page)).title === '错误', 'the failure');
    assert.match((await dialog(page)).message, /^保存壁纸失败: 粒子壁纸占用的存储空间将超过上限/);
    assert.deepEqual(await stored(page), earlier);
    assert.equal(await toast(page), null);
    await page.click('#dialog-ok');

    // Storage refusing the write (another page filled it) fails the same way.
    await page.evaluate(() => {
      const set = Storage.prototype.setItem;
      Storage.prototype.setItem = function (key, value) {
        if (key === 'particle_wallpapers') throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
        return set.call(this, key, value);
      };
      window.setShape('sphere');
    });
    await save(page, 'refused');
    await until(async () => (await dialog(page)) && (await dialog(page)).title === '错误', 'the refusal');
    assert.equal((await dialog(page)).message, '保存壁纸失败: 浏览器存储空间已满');
    assert.deepEqual(await stored(page), earlier);
    assert.equal(await toast(page), null);
    await context.close();
  });
});

describe('a saved wallpaper on the display', () => {
  async function showSaved(record) {
    const opened = await env.open(null, { desktop: false, clock: new Date('2026-05-04T10:00:00Z'), storage: { current_particle_wallpaper_html: record.htmlContent } });
    await opened.page.setViewportSize({ width: 320, height: 180 });
    await recordFormationRequests(opened.context);
    await opened.page.goto(env.origin + '/particle/display.html');
    const frame = await until(() => opened.page.frames()[1], 'the wallpaper frame');
    await until(() => frame.evaluate(() => Boolean(window.swarm)).catch(() => false), 'the saved page running', 30000);
    opened.frame = frame;
    // The worker's time is real, the page's the test's: the clock moves on only once the
    // worker has answered, or when what it owes is a call that hangs.
    opened.advance = (ms, hangs) => advanceWhenAnswered(opened.page, frame, ms, hangs);
    return opened;
  }

  it('runs its formation with the saved slider value in a worker of its opaque frame', async () => {
    const { page, frames, context } = await openEditor(env);
    await page.fill('#custom-name', 'slider');
    await page.fill('#custom-code', "const s = addControl('scale', 'Scale', 0, 10, 1); target.set(s, i % 3, 0); color.setRGB(0, 0, 1);");
    await page.evaluate(() => document.getElementById('btn-add-custom').click());
    await until(async () => {
      await frames(1);
      return page.evaluate(() => document.querySelector('#controls-rows input'));
    }, 'the slider', 30000);
    await page.evaluate(() => {
      const slider = document.querySelector('#controls-rows input');
      slider.value = '2.5';
      slider.dispatchEvent(new Event('input'));
    });
    const asked = await save(page, 'kept');
    assert.equal(asked.suggested, 'SLIDER');
    await until(() => toast(page), 'the toast');
    const [record] = await stored(page);
    assert.deepEqual(record.config.exportSettings.customParams, { scale: 2.5 });
    assert.equal(record.config.customCode, record.config.exportCode);
    await context.close();

    const shown = await showSaved(record);
    await until(async () => {
      await shown.advance(16);
      return shown.frame.evaluate(() => window.swarm.target[0] === 2.5 && window.swarm.target[4] === 1);
    }, 'the saved value in use', 30000);
    assert.equal(await shown.frame.evaluate(() => origin), 'null');
    await shown.context.close();
  });

  async function savedFormation(name, code) {
    const { page, context } = await openEditor(env);
    await page.fill('#custom-name', name);
    await page.fill('#custom-code', code);
    await page.evaluate(() => document.getElementById('btn-add-custom').click());
    await until(() => page.evaluate(() => window.STATE.mode === 'custom'), 'the formation', 30000);
    await save(page, name);
    await until(() => toast(page), 'the toast');
    const [record] = await stored(page);
    await context.close();
    return record;
  }
  const stops = (logs) => logs.filter((l) => l.startsWith('Formation stopped (no answer within 1000 ms)')).length;
  const sphereRadius = (frame) => frame.evaluate(() => Math.hypot(window.swarm.target[0], window.swarm.target[1], window.swarm.target[2]));

  it('a formation that hangs there is ended, tried again after a pause, and after hanging again and again stays stopped', async () => {
    const shown = await showSaved(await savedFormation('later', 'if (time > 0.2) { while (true) {} } target.set(7, 0, 0);'));
    const hangs = (r) => r.type === 'frame' && r.time > 0.2;
    await until(async () => {
      await shown.advance(600, hangs);
      return stops(shown.logs) === 1;
    }, 'the watchdog', 30000);
    assert.ok(Math.abs((await sphereRadius(shown.frame)) - 30) < 1e-3);
    await until(async () => {
      await shown.advance(600, hangs);
      return stops(shown.logs) === 3;
    }, 'two more tries', 60000);
    assert.equal(shown.logs.filter((l) => l === 'Formation starting again.').length, 2);
    // Stopped for good: the sphere stays, nothing starts again.
    await shown.page.clock.fastForward(30000);
    await shown.page.clock.runFor(100);
    assert.equal(stops(shown.logs), 3);
    assert.equal(shown.logs.filter((l) => l === 'Formation starting again.').length, 2);
    assert.ok(Math.abs((await sphereRadius(shown.frame)) - 30) < 1e-3);
    await shown.context.close();
  });

  it('a formation that missed one answer runs again after the pause', async () => {
    const shown = await showSaved(await savedFormation('once', 'if (time > 3 && time < 8) { while (true) {} } target.set(7, 0, i);'));
    const formed = () => shown.frame.evaluate(() => window.swarm.target[0] === 7 && window.swarm.target[5] === 1);
    const hangs = (r) => r.type === 'frame' && r.time > 3 && r.time < 8;
    await until(async () => {
      await shown.advance(16, hangs);
      return formed();
    }, 'the formation running', 30000);
    await until(async () => {
      await shown.advance(600, hangs);
      return stops(shown.logs) === 1;
    }, 'the watchdog', 30000);
    await until(async () => {
      await shown.advance(1000, hangs);
      return formed();
    }, 'the formation back', 60000);
    assert.equal(stops(shown.logs), 1);
    await shown.context.close();
  });
});

'use strict';
// The page API double keeps the program's contract, so page tests mean what they say.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startEnv, until } = require('../support/browser');
const { PageApi } = require('../support/page-api');

let env;
before(async () => {
  env = await startEnv();
});
after(async () => {
  await env.close();
});

describe('page API double', () => {
  it('answers, refuses with strings, and exists in our frames only', async () => {
    const { page, api, context } = await env.open('__fixtures__/blank.html', {
      answers: { get_config: { theme: 'dark' }, save_config: PageApi.reject('poisoned lock: another task failed inside') },
    });
    const results = await page.evaluate(async () => {
      const core = window.__VELMORA__.core;
      const settle = (p) => p.then((v) => ['ok', v], (e) => ['err', e]);
      return [
        await settle(core.invoke('get_config')),
        await settle(core.invoke('save_config', { newConfig: {} })),
        await settle(core.invoke('no_such_command')),
        Object.isFrozen(window.__VELMORA__.core),
      ];
    });
    assert.deepEqual(results, [
      ['ok', { theme: 'dark' }],
      ['err', 'poisoned lock: another task failed inside'],
      ['err', 'Command no_such_command not found'],
      true,
    ]);
    assert.deepEqual(api.commands().map((c) => [c.name, c.args]), [['get_config', {}], ['save_config', { newConfig: {} }], ['no_such_command', {}]]);
    const outside = env.origin.replace('127.0.0.1', 'localhost') + '/__fixtures__/blank.html';
    await page.evaluate((src) => {
      const f = document.createElement('iframe');
      f.src = src;
      document.body.appendChild(f);
    }, outside);
    const frame = await until(() => page.frames().find((f) => f.url() === outside));
    await frame.waitForLoadState('load');
    assert.equal(await frame.evaluate(() => typeof window.__VELMORA__), 'undefined');
    await context.close();
  });

  it('delivers events per frame and carries file bytes as Base64', async () => {
    const { page, api, context } = await env.open('__fixtures__/blank.html', {
      answers: { 'fs.read_file': Buffer.from([0, 1, 255]).toString('base64') },
    });
    await page.evaluate(() => {
      window.got = [];
      return window.__VELMORA__.event.listen('config-changed', (e) => window.got.push(e));
    });
    assert.equal(await api.emit('config-changed', { theme: 'light' }), 1);
    assert.deepEqual(await page.evaluate(() => window.got.map((e) => [e.event, e.payload])), [['config-changed', { theme: 'light' }]]);
    assert.deepEqual(await page.evaluate(() => window.__VELMORA__.fs.readFile('/tmp/a').then((b) => Array.from(b))), [0, 1, 255]);
    await page.evaluate(() => window.__VELMORA__.fs.writeFile('/tmp/b', new Uint8Array([9, 8, 7]).subarray(1)));
    const write = api.calls.find((c) => c.name === 'fs.write_file');
    assert.deepEqual(write.args, { path: '/tmp/b', data: Buffer.from([8, 7]).toString('base64') });
    await page.reload();
    assert.equal(await api.emit('config-changed', { theme: 'dark' }), 0);
    await context.close();
  });
});

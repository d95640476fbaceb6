'use strict';
// The formation runtime's watchdog on its own: a host and its worker in a page of ours, on
// the real clock, so a busy page thread and a worker that really spins are what they are.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startEnv } = require('../support/browser');

let env;
let page;
before(async () => {
  env = await startEnv();
  ({ page } = await env.open('__fixtures__/blank.html', { desktop: false }));
  await page.evaluate(async () => {
    const runtime = await import('/lizi/js/formation-runtime.js');
    const source = '(' + runtime.formationWorker.toString() + ')();';
    // A host whose worker has its library; limits in ms.
    window.makeHost = async (limitMs, startMs) => {
      const host = runtime.formationHost(source, location.origin + '/vendor/three/three.module.js', limitMs, startMs);
      await host.request({ type: 'dryRun', code: 'target.set(i, 0, 0);' });
      return host;
    };
  });
});
after(async () => {
  await env.close();
});

describe('formation watchdog', () => {
  it('counts from when the worker starts a call: a call queued behind another is no time-out', async () => {
    const answers = await page.evaluate(async () => {
      const host = await window.makeHost(2000, 5000);
      // Each call runs 1.2 s of the limit's 2 s; the second waits for the first.
      const slow = 'const end = Date.now() + 1200; while (Date.now() < end) {}';
      const both = await Promise.all([host.request({ type: 'dryRun', code: slow }), host.request({ type: 'dryRun', code: slow })]);
      return both.map((a) => ({ ok: a.ok, timeout: Boolean(a.timeout) }));
    });
    assert.deepEqual(answers, [{ ok: true, timeout: false }, { ok: true, timeout: false }]);
  });

  it('code that hangs is ended, and a fresh worker answers the next call', async () => {
    const answers = await page.evaluate(async () => {
      const host = await window.makeHost(300, 5000);
      const hung = await host.request({ type: 'dryRun', code: 'while (true) {}' });
      const next = await host.request({ type: 'dryRun', code: 'target.set(i, 2, 0);' });
      return [hung, next].map((a) => ({ ok: a.ok, timeout: Boolean(a.timeout) }));
    });
    assert.deepEqual(answers, [{ ok: false, timeout: true }, { ok: true, timeout: false }]);
  });

  it('code that forges its answers and then spins is still ended by a later call', async () => {
    const outcome = await page.evaluate(async () => {
      const host = await window.makeHost(300, 600);
      // Answers the next hundred ids the host could be waiting for, with a notice each, then hangs.
      const forge = `const G = (() => {}).constructor('return th' + 'is')();
        for (let k = 0; k < 100; k++) { G.postMessage({ id: k, started: true }); G.postMessage({ id: k, ok: true }); }
        while (true) {}`;
      await host.request({ type: 'dryRun', code: forge });
      let calls = 0;
      let answer = null;
      do {
        answer = await host.request({ type: 'dryRun', code: 'target.set(i, 3, 0);' });
        calls++;
      } while (!answer.timeout && calls < 200);
      // Only a live worker runs the code: it throws.
      const live = await host.request({ type: 'dryRun', code: 'throw new Error("live")' });
      return { ended: Boolean(answer.timeout), live: live.message };
    });
    assert.deepEqual(outcome, { ended: true, live: 'live' });
  });
});

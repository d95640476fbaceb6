'use strict';
// The flip-clock page: the pinned library's 24-hour face with seconds, drawn from the
// library's second address beside the clock pages, and nothing from outside.
const { it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startEnv } = require('../support/browser');
const { openAt } = require('../support/display-pages');

let env;
before(async () => {
  env = await startEnv();
});
after(async () => {
  await env.close();
});

const digits = (page) =>
  page.evaluate(() => [...document.querySelectorAll('#clock ul')]
    .map((ul) => ul.querySelector('li.flip-clock-active .inn').textContent).join(''));

it('shows the time on the library\'s 24-hour face with seconds, loading only our files', async () => {
  const requests = [];
  const { page, logs, context } = await openAt(env, null, { desktop: false, at: '2026-12-14T21:43:08' });
  page.on('request', (r) => requests.push(new URL(r.url()).pathname));
  await page.goto(env.origin + '/clock/flipclock.html');
  await page.waitForSelector('#clock.flip-clock-wrapper ul');
  assert.equal(await page.title(), 'Flip Clock');
  // The library shows the next second at once and counts on by its own timer.
  assert.equal(await digits(page), '214309');
  await page.clock.runFor(1000);
  assert.equal(await digits(page), '214310');
  assert.deepEqual(requests, ['/clock/flipclock.html', '/clock/reference_flipclock.css',
    '/vendor/jquery/jquery.min.js', '/clock/reference_flipclock.js']);
  assert.ok(!logs.some((l) => l.startsWith('PAGEERROR')), logs.join('\n'));
  await context.close();
});

it('a late evening hour stays on the 24-hour face', async () => {
  const { page, context } = await openAt(env, 'clock/flipclock.html', { desktop: false, at: '2026-12-14T23:59:58' });
  await page.waitForSelector('#clock.flip-clock-wrapper ul');
  assert.equal(await digits(page), '235959');
  await context.close();
});

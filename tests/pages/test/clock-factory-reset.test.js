'use strict';
// The control page's factory reset while the wallpaper pages are open beside it: the pages
// let their databases go when the reset deletes them, so the reset leaves nothing behind.
const { it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startEnv, until } = require('../support/browser');
const { PageApi } = require('../support/page-api');
const { appConfig } = require('../support/records');
const { openAt, writeRecord, databaseNames, PNG_DATA } = require('../support/display-pages');

let env;
before(async () => {
  env = await startEnv();
});
after(async () => {
  await env.close();
});

async function openBeside(context, path, answers) {
  const page = await context.newPage();
  if (answers) await new PageApi(page, env.origin, answers, { account_service: 'http://127.0.0.1:9' }).install();
  await page.goto(env.origin + '/' + path);
  return page;
}

it('completes with the clock and countdown pages and a clock display open', async () => {
  const settings = await openAt(env, 'clock/clock.html', { storage: { clockUseBgMedia: 'true', countdownUseBgImage: 'true', countdownEvents: '[]' } });
  const { page, context } = settings;
  await writeRecord(page, 'ClockMediaDB', 'media', { id: 'clockBg', data: PNG_DATA, name: 'a.png', type: 'image', timestamp: 1 });
  await writeRecord(page, 'VelmoraDB', 'bgImages', { id: 'countdownBg', data: PNG_DATA, name: 'b.png', type: 'image', timestamp: 1 });
  await page.reload();
  await page.waitForFunction(() => document.querySelector('#bgMediaPreview img') !== null);

  const countdown = await openBeside(context, 'countdown/countdown.html');
  await countdown.click('#settingsBtn');
  await countdown.waitForFunction(() => document.querySelector('#bgPreview img') !== null);
  const display = await openBeside(context, 'clock/clock-display.html?mode=clock');
  await display.waitForFunction(() => document.body.style.backgroundImage.startsWith('url("data:image/png'));

  const control = await openBeside(context, 'control/index.html', {
    get_config: appConfig(), save_theme: null, is_autostart_enabled: false, get_startup_behavior: 'wallpaper_only', save_config: null,
  });
  await control.click('#settingsBtn');
  await control.click('#resetClientItem');
  await control.click('#resetConfirmOk');
  for (const word of ['DELETE', 'RESET', 'CONFIRM']) {
    await control.fill('#verifyInput', word);
    await control.click('#verifyConfirm');
  }
  await until(async () => (await databaseNames(display)).length === 0, 'the databases deleted');
  assert.equal(await display.evaluate(() => localStorage.length), 0);
  // The open display carries on with the picture it shows.
  assert.equal(await display.evaluate(() => document.body.style.backgroundImage.startsWith('url("data:image/png')), true);
  await context.close();
});

'use strict';
// One headless Chromium per test file; every opened page gets a fresh context (its own
// storage), the pages served from frontend/ and, in desktop mode, the page API double.
const path = require('node:path');
const { chromium } = require('playwright-core');
const { startStaticServer } = require('./static-server');
const { PageApi } = require('./page-api');

// The tests' own font set: texts measure the same whatever else the machine has installed.
const FONTS = { FONTCONFIG_FILE: path.resolve(__dirname, '../../fonts/fonts.conf') };

const LAUNCH = {
  executablePath: '/usr/bin/chromium-headless-shell',
  headless: true,
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-background-networking',
    '--disable-component-update',
    '--no-first-run',
    '--disable-sync',
    '--autoplay-policy=no-user-gesture-required',
  ],
};

// Pages that draw with WebGL: SwiftShader in the GPU process. Under --disable-gpu the
// engine draws WebGL in software and reads every frame back, some fifty times slower.
const WEBGL_ARGS = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'];

// options: webgl (launch for pages that draw with WebGL).
async function startEnv(options = {}) {
  const args = options.webgl ? LAUNCH.args.filter((a) => a !== '--disable-gpu').concat(WEBGL_ARGS) : LAUNCH.args;
  const [browser, server] = await Promise.all([chromium.launch({ ...LAUNCH, args, env: { ...process.env, ...FONTS } }), startStaticServer()]);
  const contexts = [];

  // options: desktop (page API present, default true), answers (command answers),
  // settings (the page API's service settings, e.g. { weather_service: ... }), timezone
  // (an IANA zone for the page's clock, default UTC),
  // storage (localStorage items set before the page loads), clock (install the fixed clock
  // at this time, stopped), confirm (answer of the browser's confirmation dialogs, default true),
  // cookies (put into the context first), viewport (the window's size, default 1280 x 800).
  async function open(pagePath, options = {}) {
    const { desktop = true, answers = {}, settings = {}, storage = null, clock = null, confirm = true, cookies = null } = options;
    const { timezone = 'UTC', viewport = { width: 1280, height: 800 } } = options;
    const context = await browser.newContext({ viewport, timezoneId: timezone });
    contexts.push(context);
    if (cookies) await context.addCookies(cookies);
    const page = await context.newPage();
    const logs = [];
    const dialogs = [];
    page.on('console', (m) => logs.push(m.text()));
    page.on('pageerror', (e) => logs.push('PAGEERROR ' + e.message));
    page.on('dialog', async (d) => {
      dialogs.push({ type: d.type(), message: d.message() });
      if (d.type() === 'confirm') await (confirm ? d.accept() : d.dismiss());
      else await d.accept();
    });
    let api = null;
    if (desktop) {
      api = new PageApi(page, server.origin, answers, settings);
      await api.install();
    }
    if (storage) {
      await page.goto(server.origin + '/__fixtures__/blank.html');
      await page.evaluate((items) => {
        for (const [k, v] of Object.entries(items)) localStorage.setItem(k, v);
      }, storage);
    }
    if (clock !== null) {
      // A stopped clock: nothing the page schedules runs until the test moves time on with
      // page.clock.runFor.
      await page.clock.install({ time: clock });
      await page.clock.pauseAt(new Date(clock).getTime() + 10000);
    }
    if (pagePath !== null) await page.goto(server.origin + '/' + pagePath);
    return { page, api, logs, dialogs, context };
  }

  async function close() {
    await Promise.all(contexts.map((c) => c.close().catch(() => {})));
    await browser.close();
    await server.close();
  }

  return { origin: server.origin, open, close, browser };
}

// Resolves when cond() holds, polling the Node side (for recorded calls and logs).
async function until(cond, what = 'condition', timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = await cond();
    if (v) return v;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 20));
  }
}

module.exports = { startEnv, until };

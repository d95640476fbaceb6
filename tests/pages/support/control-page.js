'use strict';
// Opening the control page against the page API double and the stand-in account service,
// and reading back what it shows.
const { until } = require('./browser');
const { appConfig } = require('./records');

const PAGE = 'control/index.html';
const CLOCK = new Date('2026-05-04T10:00:00Z');

const DESKTOP_ANSWERS = {
  get_config: appConfig(),
  save_theme: null,
  is_autostart_enabled: false,
  get_startup_behavior: 'wallpaper_only',
  save_config: null,
};

async function openControl(env, service, options = {}) {
  const storage = options.storage || null;
  const settings = { account_service: service.base, ...(options.settings || {}) };
  const opened = await env.open(PAGE, {
    clock: CLOCK,
    ...options,
    answers: options.desktop === false ? {} : { ...DESKTOP_ANSWERS, ...(options.answers || {}) },
    storage,
    settings,
  });
  await opened.page.waitForLoadState('load');
  if (options.desktop !== false) await until(() => opened.api.commands('get_startup_behavior').length === 1, 'start-up reads');
  return opened;
}

function view(page) {
  return page.evaluate(() => {
    const shown = (el) => Boolean(el) && getComputedStyle(el).display !== 'none';
    const frame = document.getElementById('page-iframe');
    const toast = document.getElementById('toast');
    return {
      home: shown(document.getElementById('header')) && shown(document.getElementById('cardsGrid')),
      frame: shown(frame),
      frameSrc: frame ? frame.src : null,
      frames: document.querySelectorAll('iframe').length,
      loading: document.getElementById('loadingOverlay').classList.contains('show'),
      toast: shown(toast) ? toast.textContent : null,
      settingsOpen: document.getElementById('settingsPanel').classList.contains('open'),
      noScroll: document.body.classList.contains('no-scroll'),
      theme: document.documentElement.getAttribute('data-theme'),
      sun: document.getElementById('sunIcon').classList.contains('active'),
      account: document.getElementById('accountBtn').textContent,
      loggedIn: document.getElementById('accountBtn').dataset.loggedIn,
    };
  });
}

async function clickCard(page, title) {
  await page.locator('.card', { has: page.locator('h3', { hasText: title }) }).first().click();
}

// Posts a message into the control page from the page loaded in its frame.
async function postFromFrame(page, data) {
  const src = await page.evaluate(() => document.getElementById('page-iframe').src);
  const frame = await until(() => page.frames().find((f) => f !== page.mainFrame() && f.url() === src), 'the framed page');
  await frame.waitForLoadState('load');
  await frame.evaluate((d) => parent.postMessage(d, '*'), data);
}

module.exports = { openControl, view, clickCard, postFromFrame };

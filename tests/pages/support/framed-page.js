'use strict';
// Opens a page inside a host frame (standing where the control page stands) that records
// what the page posts to its parent; the page talks to the stand-in account service.
const { until } = require('./browser');
const { appConfig } = require('./records');

const NOW = new Date('2026-05-04T10:00:00Z');
const PAUSED_AT = NOW.getTime() + 10000; // where the stopped clock of the harness stands
const MARKUP = '<img src=x onerror="window.hacked=1"><b>x</b>';

async function openFramed(env, service, path, options = {}) {
  const storage = options.storage || null;
  const settings = { account_service: service.base, ...(options.settings || {}) };
  const desktop = options.desktop !== false;
  const answers = desktop ? { get_config: appConfig(), save_theme: null, ...(options.answers || {}) } : {};
  const opened = await env.open(`__fixtures__/host.html?src=/${path}`, { clock: NOW, ...options, answers, storage, settings });
  const frame = await until(() => opened.page.mainFrame().childFrames()[0], 'the framed page');
  await frame.waitForLoadState('load');
  opened.frame = frame;
  opened.received = () => opened.page.evaluate(() => window.received);
  return opened;
}

// The message line of the login and profile pages.
function message(frame) {
  return frame.evaluate(() => {
    const el = document.getElementById('message');
    return {
      shown: getComputedStyle(el).display !== 'none',
      text: el.textContent,
      success: el.classList.contains('success'),
      elements: el.children.length,
    };
  });
}

module.exports = { openFramed, message, NOW, PAUSED_AT, MARKUP };

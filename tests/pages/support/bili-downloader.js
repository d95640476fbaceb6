'use strict';
// Opening the video-site downloader page with the commands it reads at load answered, and
// reading what it shows.
const { until } = require('./browser');
const { loginStatus } = require('./bili-records');

const PAGE = 'bili-downloader/index.html';
const NOW = new Date('2026-05-04T10:00:00Z');

// options: answers (added to the load's answers), loggedIn, query (e.g. "?bvid=…"), and
// whatever env.open takes. The page has finished its load when the library is shown.
async function openDownloader(env, options = {}) {
  const { answers = {}, loggedIn = false, query = '', ...rest } = options;
  const desktop = rest.desktop !== false;
  const all = desktop
    ? {
      check_bili_login: loginStatus(loggedIn),
      scan_downloaded_videos: [],
      get_bili_download_tasks: [],
      ...answers,
    }
    : {};
  const opened = await env.open(PAGE + query, { clock: NOW, ...rest, answers: all });
  await opened.page.waitForFunction(() => document.getElementById('libraryGrid').children.length > 0);
  return opened;
}

// The queue, the library and the video card as the user sees them.
function view(page) {
  return page.evaluate(() => {
    const text = (node, sel) => {
      const found = node.querySelector(sel);
      return found ? found.textContent : null;
    };
    const queue = Array.from(document.querySelectorAll('#queueList .queue-item')).map((item) => ({
      id: item.dataset.id,
      title: text(item, '.queue-title'),
      quality: text(item, '.queue-quality'),
      bar: item.querySelector('.progress-fill').style.width,
      progress: text(item, '.progress-text'),
      status: text(item, '.status-badge'),
      word: item.querySelector('.status-badge').className.replace('status-badge', '').trim(),
      entering: item.classList.contains('entering'),
      // why it failed, as shown ('' while hidden)
      failure: (() => {
        const found = item.querySelector('.queue-error');
        return found && !found.hidden && found.getBoundingClientRect().height > 0 ? found.textContent : '';
      })(),
    }));
    const library = Array.from(document.querySelectorAll('#libraryGrid .video-item')).map((card) => ({
      title: text(card, '.item-title'),
      quality: text(card, '.item-quality'),
      size: text(card, '.item-size'),
      time: text(card, '.item-time'),
      video: card.querySelector('video') ? card.querySelector('video').getAttribute('src') : null,
      muted: card.querySelector('video') ? card.querySelector('video').muted : null,
    }));
    const select = document.getElementById('qualitySelect');
    return {
      queue,
      queueEmpty: text(document, '#queueList .empty'),
      count: text(document, '#queueCount'),
      library,
      libraryEmpty: text(document, '#libraryGrid .empty'),
      card: !document.getElementById('videoCard').hidden,
      title: text(document, '#videoTitle'),
      options: Array.from(select.options).map((o) => ({ value: o.value, text: o.text, disabled: o.disabled })),
      selected: select.value,
      chip: text(document, '#loginChip'),
      loginButton: text(document, '#loginBtn'),
      parseButton: { text: document.getElementById('parseBtn').textContent, disabled: document.getElementById('parseBtn').disabled },
      addDisabled: document.getElementById('addBtn').disabled,
    };
  });
}

// The toast's text and kind while it is shown, else null.
function toast(page) {
  return page.evaluate(() => {
    const node = document.querySelector('.toast');
    if (!node || !node.classList.contains('show')) return null;
    const kind = ['success', 'warning', 'error', 'info'].find((k) => node.classList.contains(k)) || null;
    return { text: node.textContent, kind };
  });
}

// Waits for a toast with this text (and kind, when given).
async function toastShown(page, text, kind) {
  await page.waitForFunction(
    ([t, k]) => {
      const node = document.querySelector('.toast');
      return node && node.classList.contains('show') && node.textContent === t && (!k || node.classList.contains(k));
    },
    [text, kind || null],
  );
}

// Parses a video: types the address and presses the button, then waits for the card.
async function parse(page, address = 'https://www.bilibili.com/video/BV1xx411c7mD') {
  await page.fill('#videoInput', address);
  await page.click('#parseBtn');
  await page.waitForFunction(() => !document.getElementById('videoCard').hidden);
}

// Lets the page take the answers already sent to it: they reach it before these round trips.
async function settle(page) {
  await page.evaluate(() => 0);
  await page.evaluate(() => 0);
}

// Runs the stopped clock on by one poll interval and waits until the page has the answer.
// The answer is let through only once the clock stands still, so the page takes it at the
// poll's end time on every machine (its entry animations end on a timer of their own).
async function poll(opened, times = 1) {
  for (let i = 0; i < times; i++) {
    const before = opened.api.commands('get_bili_download_tasks').length;
    const release = opened.api.hold('get_bili_download_tasks');
    await opened.page.clock.runFor(500);
    release();
    await until(() => opened.api.commands('get_bili_download_tasks').length > before, 'a poll');
    await opened.api.answersTaken('get_bili_download_tasks');
  }
}

module.exports = { openDownloader, view, toast, toastShown, parse, poll, settle, PAGE, NOW };

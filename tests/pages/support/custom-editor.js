'use strict';
// Driving the custom wallpaper editor in a page test: opening it (new or edit mode) on a
// seeded cache, dragging library items onto the canvas, reading its boxes.
const { openCache } = require('./custom-wallpapers');
const { appConfig } = require('./records');

const START = new Date('2026-05-04T10:00:00Z'); // a Monday; the stopped clock stands 10 s later

// Opens editor.html(?edit=key) and waits until its start has run (in new mode, until the
// first clock is placed).
async function openEditor(env, { records = [], edit = null, answers = {}, desktop = true, clock = START, settings, cookies, confirm, recordSources } = {}) {
  const opened = await openCache(env, records, {
    clock, desktop, settings, cookies, confirm, recordSources,
    answers: { get_config: appConfig(), save_theme: null, save_config: null, ...answers },
  });
  await opened.page.goto(env.origin + '/custom/editor.html' + (edit ? '?edit=' + encodeURIComponent(edit) : ''));
  await opened.page.waitForFunction(() => document.getElementById('propertyBody').childElementCount > 0);
  if (!edit) {
    // The first clock comes 100 ms after the start has read its databases; the stopped clock
    // moves on in small steps until it is there.
    for (let step = 0; step < 40 && !(await opened.page.$('#component-1')); step++) await opened.page.clock.runFor(20);
    await opened.page.waitForSelector('#component-1');
  }
  return opened;
}

// Drags a library item to a point of the canvas (relative to its top-left corner).
async function dragKind(page, kind, x, y, { steps = 5 } = {}) {
  const item = await page.locator(`.library-item[data-kind="${kind}"]`).boundingBox();
  const canvas = await page.locator('#canvas').boundingBox();
  await page.mouse.move(item.x + item.width / 2, item.y + item.height / 2);
  await page.mouse.down();
  await page.mouse.move(canvas.x + x, canvas.y + y, { steps });
  await page.mouse.up();
}

// Drags with the mouse from one point of the page to another.
async function dragBy(page, from, dx, dy) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(from.x + dx, from.y + dy, { steps: 4 });
  await page.mouse.up();
}

// A control of the property panel by the start of its label.
function field(page, label, index = 0) {
  const escaped = label.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  return page.locator('#propertyBody .prop-group', { has: page.locator('label', { hasText: new RegExp('^' + escaped) }) }).locator('input').nth(index);
}

// Sets a field of the property panel and commits it.
async function setField(page, label, value, index = 0) {
  const f = field(page, label, index);
  await f.evaluate((input, v) => {
    input.value = v;
    input.dispatchEvent(new Event('input'));
    input.dispatchEvent(new Event('change'));
  }, String(value));
}

// Resolves once the page's own resize observers have seen the element `selector` finds at
// its present size (a component refits its parts there, at the next rendering step, not
// at once): an observer made now reports in that step after those the page made before it.
function refitted(page, selector) {
  return page.evaluate((sel) => new Promise((resolve) => {
    const observer = new ResizeObserver(() => {
      observer.disconnect();
      resolve();
    });
    observer.observe(document.querySelector(sel));
  }), selector);
}

module.exports = { START, openEditor, dragKind, dragBy, field, setField, refitted };

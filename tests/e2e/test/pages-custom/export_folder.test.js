'use strict';
// Where the program's file dialogs start for the custom wallpaper's export and import, the
// program running in a folder of its own: the user's Documents at first, then the folder of the
// last file exported or imported, over a restart too; a remembered folder that is gone gives
// Documents again, and without Documents the home. The dialogs are the real ones, answered
// with the keyboard: a file written under the proposed name shows where the dialog stood.

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { homeShowingControl } = require('../../lib/home');
const { programWindows } = require('../../lib/x11');
const { until } = require('../../lib/until');
const { openLibrary, cardInPlace, keepWallpaper } = require('../../lib/custom-library');
const { VelmoraExporter } = require('../../../../frontend/custom/velmora-file.js');

const KEY = 'wallpaper_1777000000000';
const NAME = '导出测试';
const FILE = NAME + '.velmora';
const WALLPAPER = {
  version: 2, createdAt: '2026-05-04T10:00:00.000Z', theme: 'dark',
  background: { hasMedia: false, color: '#223344' },
  components: [{ id: '1', type: 'clock', x: 40, y: 40, width: 240, height: 90, bgColor: 'transparent', glass: false }],
};

const x = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' }).trim();

// The program's one shown file dialog (its title in Qt's Chinese), once it is up.
async function fileDialog(app, title) {
  let ids = [];
  await until(() => (ids = programWindows(app.child.pid, { name: title })).length === 1, 'the dialog ' + title, 15000);
  await new Promise((r) => setTimeout(r, 300)); // its folder listed and its name field focused
  return ids[0];
}

// Accepts the dialog, with the name field as proposed or replaced by what is typed.
async function answer(app, title, typed = null) {
  const id = await fileDialog(app, title);
  if (typed !== null) {
    x('windowfocus', '--sync', id, 'key', 'ctrl+a');
    x('type', '--delay', 20, typed);
  }
  x('windowfocus', '--sync', id, 'key', 'Return');
  await until(() => programWindows(app.child.pid, { name: title }).length === 0, 'the dialog closed', 10000);
}

// The page's alerts are kept instead of shown: a shown one holds the page until answered.
const keepAlerts = (framed) => framed.evaluate(() => {
  window.kept = [];
  window.alert = (text) => window.kept.push(String(text));
  return true;
});

async function openEditor(control) {
  const framed = await openLibrary(control);
  await cardInPlace(framed, KEY);
  await framed.click(`.wallpaper-card[data-key="${KEY}"] .edit-btn`);
  await framed.waitFor('location.pathname === "/custom/editor.html" && document.getElementById("component-1") !== null', { timeout: 30000 })
    .catch(async (e) => {
      const shown = await framed.evaluate(() => `${location.pathname}${location.search} (${document.readyState}), ` +
        `${document.querySelectorAll('[id^="component-"]').length} components, toast: ${(document.querySelector('.toast') || {}).textContent}`)
        .catch((why) => String(why));
      throw new Error(`${e.message}; the frame shows ${shown}`);
    });
  await keepAlerts(framed);
  return framed;
}

async function exportFile(app, framed, typed = null) {
  await framed.click('#exportBtn');
  await answer(app, '^另存为$', typed);
  await framed.waitFor('document.querySelector(".toast") && document.querySelector(".toast").textContent === "壁纸导出成功！"', { timeout: 15000 });
  await framed.evaluate(() => { document.querySelector('.toast').textContent = ''; return true; });
}

test('the export and import dialogs start in Documents, then where the last file went or came from, never in the working folder', { timeout: 240000 }, async () => {
  const home = homeShowingControl('velmora-file-folder-');
  const documents = path.join(home, 'Documents');
  const working = path.join(home, 'working');
  const elsewhere = path.join(home, 'elsewhere');
  for (const folder of [documents, working, elsewhere]) fs.mkdirSync(folder);
  const start = async () => {
    const app = await launch({ home, cwd: working });
    const control = await app.page('velmora://localhost/control/index.html');
    await control.waitFor('document.readyState === "complete"');
    return { app, control };
  };
  let { app, control } = await start();
  try {
    const library = await openLibrary(control);
    await keepWallpaper(library, KEY, VelmoraExporter.serialize(WALLPAPER), { projectName: NAME });
    await library.evaluate(async () => (await import(new URL('/custom/js/library/cards.js', location.href).href)).refreshCacheList());
    await library.click('#backBtn');
    await control.waitFor('document.getElementById("page-iframe").style.display === "none"', { timeout: 15000 });

    // Nothing used yet: Documents, with the project's name proposed.
    let editor = await openEditor(control);
    await exportFile(app, editor);
    await until(() => fs.existsSync(path.join(documents, FILE)), 'the file in Documents', 10000);
    assert.deepEqual(fs.readdirSync(working), []);

    // A file put in another folder: the next import starts there.
    await exportFile(app, editor, path.join(elsewhere, 'second.velmora'));
    await until(() => fs.existsSync(path.join(elsewhere, 'second.velmora')), 'the file typed', 10000);
    await editor.click('#backBtn');
    await control.waitFor('document.getElementById("page-iframe").style.display === "none"', { timeout: 15000 });
    const framed = await openLibrary(control);
    await keepAlerts(framed);
    await framed.click('#importCard');
    await framed.click('#localImportBtn');
    await answer(app, '^打开$', 'second.velmora');
    await framed.waitFor('window.kept.length === 1', { timeout: 15000 });
    assert.deepEqual(await framed.evaluate(() => window.kept), ['「second」导入成功！']);
    // Its own exit: what the pages stored is written by then.
    await app.stop({ graceful: true });

    // After a restart the export starts in that folder.
    ({ app, control } = await start());
    editor = await openEditor(control);
    await exportFile(app, editor);
    await until(() => fs.existsSync(path.join(elsewhere, FILE)), 'the file in the folder last used', 10000);

    // That folder gone: Documents again; Documents gone too: the home.
    fs.rmSync(elsewhere, { recursive: true });
    fs.rmSync(path.join(documents, FILE));
    await exportFile(app, editor);
    await until(() => fs.existsSync(path.join(documents, FILE)), 'the file in Documents again', 10000);
    fs.rmSync(documents, { recursive: true });
    await exportFile(app, editor);
    await until(() => fs.existsSync(path.join(home, FILE)), 'the file in the home', 10000);
    assert.deepEqual(fs.readdirSync(working), []);
  } finally {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

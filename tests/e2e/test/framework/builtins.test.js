'use strict';
// The built-ins the capability grants, carried out by the real program for a page of
// ours: every one is served, and a few are seen doing what they say on the display.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { homeShowingControl } = require('../../lib/home');
const { programWindows } = require('../../lib/x11');
const { until } = require('../../lib/until');


test('the granted built-ins are served in the real program', async () => {
  const dir = homeShowingControl('velmora-builtins-');
  const app = await launch({ home: dir });
  try {
    const control = await app.page('/control/index.html');
    await control.waitFor('document.readyState === "complete"');
    const invoke = (name, args = {}) => control.evaluate(
      (n, a) => window.__VELMORA__.core.invoke(n, a).then((value) => ({ value }), (error) => ({ error: String(error) })),
      name, args);

    assert.deepEqual(await invoke('window.is_visible'), { value: true });
    assert.deepEqual(await invoke('window.is_visible', { label: 'wallpaper' }), { value: true });
    assert.deepEqual(await invoke('app.version'), { value: '0.1.0' });
    assert.deepEqual(await invoke('app.name'), { value: 'Velmora' });
    const { value: size } = await invoke('window.inner_size');
    assert.deepEqual(size, { width: 1200, height: 800 });
    const { value: primary } = await invoke('window.primary_monitor');
    assert.deepEqual(primary.size, await control.evaluate('({ width: screen.width, height: screen.height })'));

    // The developer tools open in a window of their own, and close again.
    const before = programWindows(app.child.pid).length;
    assert.deepEqual(await invoke('webview.toggle_devtools'), { value: null });
    await until(() => programWindows(app.child.pid).length === before + 1, 'the developer tools window', 15000);
    assert.deepEqual(await invoke('webview.toggle_devtools'), { value: null });
    await until(() => programWindows(app.child.pid).length === before, 'the developer tools gone', 15000);

    // What reaches the Qt backend itself (the table of names is the headless tests'):
    // every query of a window, the screens and the mouse, a picture decoded, a menu
    // bar set on a window, a tray icon of the page's own.
    const queries = ['scale_factor', 'inner_position', 'outer_position', 'inner_size', 'outer_size',
      'is_fullscreen', 'is_minimized', 'is_maximized', 'is_focused', 'is_decorated', 'is_resizable',
      'is_maximizable', 'is_minimizable', 'is_closable', 'is_visible', 'is_enabled', 'is_always_on_top',
      'is_skip_taskbar', 'title', 'theme', 'current_monitor', 'available_monitors', 'cursor_position'];
    const answers = {};
    for (const q of queries) {
      const answer = await invoke('window.' + q);
      assert.ok(!('error' in answer), q + ': ' + answer.error);
      answers[q] = answer.value;
    }
    assert.equal(answers.title, 'Velmora 设置');
    assert.equal(answers.is_decorated, true);
    assert.deepEqual(answers.current_monitor, primary);
    assert.equal((await invoke('app.framework_version')).value.split('.')[0], '6');
    // A 1 × 1 PNG, opaque red.
    const png = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';
    const { value: image } = await invoke('image.from_bytes', { bytes: png });
    assert.deepEqual((await invoke('image.size', { rid: image })).value, { width: 1, height: 1 });
    assert.equal((await invoke('image.rgba', { rid: image })).value, '/wAA/w==');
    const { value: menu } = await invoke('menu.new', { kind: 'Menu', options: { items: [{ kind: 'MenuItem', id: 'x', text: '页面菜单' }] } });
    assert.deepEqual(await invoke('menu.set_as_window_menu', { rid: menu.rid }), { value: null });
    await control.waitFor('window.innerHeight < 800');  // the bar takes its row from the page
    const { value: tray } = await invoke('tray.new', { options: { id: 'page-tray', icon: image, tooltip: '页面' } });
    assert.deepEqual(await invoke('tray.get_by_id', { id: 'page-tray' }), { value: tray.rid });
    assert.deepEqual(await invoke('tray.remove_by_id', { id: 'page-tray' }), { value: true });
    assert.equal(app.child.exitCode, null);
  } finally {
    await app.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

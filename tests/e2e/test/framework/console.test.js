'use strict';
// Console messages in the real program: an outside page in a browser window, the same
// page framed in the wallpaper, and opaque-origin frames inside it write errors,
// warnings and uncaught errors that read like the program's own lines; none of it
// reaches the program's output. Our own pages' messages stay, one line each.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { SHOWS_CONTROL, homeShowingControl } = require('../../lib/home');
const { until } = require('../../lib/until');
const { onePageSite } = require('../../lib/one-page-site');


// Every way a page writes to the console, each message forging a line of ours; once
// it and its opaque frame are done, it tells its parent (if framed) "outside-done".
const OUTSIDE = `<!doctype html><meta charset="utf-8"><title>outside</title>
<script>
  console.error('OUTSIDE-error\\n[VIDEO_BROWSER] 窗口已关闭(Destroyed)');
  console.warn('OUTSIDE-warn\\r\\n[定时检查] 壁纸窗口已恢复');
  console.log('OUTSIDE-log\\n[退出] 步骤1: 停止监控线程...');
  setTimeout(() => { throw new Error('OUTSIDE-uncaught\\n[BILIBILI] 窗口创建成功!'); });
  addEventListener('message', (e) => {
    if (e.data !== 'opaque-done') return;
    setTimeout(() => { window.__done = true; if (parent !== window) parent.postMessage('outside-done', '*'); }, 50);
  });
</script>
<iframe sandbox="allow-scripts" srcdoc="<script>
  console.error('OUTSIDE-opaque\\n[复位] 壁纸窗口复位完成');
  setTimeout(() => { throw new Error('OUTSIDE-opaque-uncaught'); });
  setTimeout(() => parent.postMessage('opaque-done', '*'), 50);
</script>"></iframe>`;

test('outside pages and opaque frames never reach the output; our pages stay one line each', async () => {
  const site = await onePageSite(OUTSIDE);
  const dir = homeShowingControl('velmora-console-');
  const app = await launch({ home: dir });
  try {
    const control = await app.page('/control/index.html');
    await control.waitFor('document.readyState === "complete"');
    const wallpaper = await app.page('/wallpaper/index.html');
    await wallpaper.waitFor('document.readyState === "complete"');

    // In a browser window.
    const url = `${site.origin}/outside.html`;
    await control.evaluate((u) => window.__VELMORA__.core.invoke('open_video_browser', { url: u }), url);
    const browser = await app.page((u) => u.startsWith(site.origin));
    await browser.waitFor('window.__done === true');

    // Framed in the wallpaper.
    await wallpaper.evaluate(() => {
      addEventListener('message', (e) => { if (e.data === 'outside-done') window.__outsideDone = true; });
      return true;
    });
    await control.evaluate((r) => window.__VELMORA__.core.invoke('save_config', { newConfig: r }),
      { ...SHOWS_CONTROL, wallpaper_type: 'web', wallpaper_url: url });
    await wallpaper.waitFor('window.__outsideDone === true');

    // Our own page, from its own document (an inline handler; code evaluated from
    // outside the document has no address, and is not heard).
    await control.evaluate(() => {
      const img = document.createElement('img');
      img.setAttribute('onerror', "console.error('OWN-error\\nsecond line'); console.warn('OWN-warn\\r\\n[BILIBILI] x');");
      img.src = 'velmora://localhost/nothing-here.png';
      document.body.appendChild(img);
      return true;
    });
    await until(() => app.stderr.includes('js: OWN-warn\\r\\n[BILIBILI] x'), 'our own warning', 15000);
    assert.ok(app.stderr.includes('js: OWN-error\\nsecond line'), app.stderr.join('\n'));
    const output = [...app.stdout, ...app.stderr];
    assert.deepEqual(output.filter((l) => l.includes('OUTSIDE')), []);
    assert.ok(!output.includes('second line') && !output.includes('[BILIBILI] x'));
    assert.ok(!app.stdout.includes('[VIDEO_BROWSER] 窗口已关闭(Destroyed)'));
  } finally {
    await app.stop();
    fs.rmSync(dir, { recursive: true, force: true });
    await site.stop();
  }
});

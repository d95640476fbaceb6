'use strict';
// The clipboard in the real program: the particle editor's guide copies its prompt
// ("复制提示词" shows "已复制！" and the X clipboard holds the text); an outside page in a
// browser window, clicked just the same, is refused.

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { homeShowingControl } = require('../../lib/home');
const { openInControl } = require('../../lib/particle-look');
const { onePageSite } = require('../../lib/one-page-site');


const clipboard = () => execFileSync('xclip', ['-selection', 'clipboard', '-o'], { encoding: 'utf8', timeout: 10000 });

// A page with a button that copies, and says how that went.
const COPIER = `<!doctype html><meta charset="utf-8"><button id="copy" style="width:200px;height:80px">copy</button>
<script>
  document.getElementById('copy').addEventListener('click', () => {
    navigator.clipboard.writeText('OUTSIDE WROTE THIS')
      .then(() => { window.__copied = 'yes'; }, (e) => { window.__copied = e.name; });
  });
</script>`;

test('our pages may write to the clipboard; outside pages may not', async () => {
  const site = await onePageSite(COPIER);
  const dir = homeShowingControl('velmora-clipboard-');
  const app = await launch({ home: dir });
  try {
    const control = await app.page('/control/index.html');
    await control.waitFor('document.readyState === "complete"');
    const editor = await openInControl(control, 'lizi/index.html');
    // The guide's button is in the side menu, folded away at first. The menu slides in: the
    // button is clicked once the slide has ended, not where it passed on its way.
    await editor.click('#sidebar-toggle');
    await editor.waitFor(`(() => {
      const menu = document.getElementById('sidebar');
      return !menu.classList.contains('collapsed') && menu.getAnimations().length === 0 && menu.getBoundingClientRect().left === 0;
    })()`);
    await editor.click('#btn-guide');
    await editor.waitFor('document.getElementById("guide").classList.contains("show")');
    const prompt = await editor.evaluate('document.getElementById("guide-prompt").textContent');
    assert.match(prompt, /^Act as a Creative Computational Artist & High-Performance WebGL Shader/);
    await editor.click('#guide-copy');
    await editor.waitFor('document.getElementById("guide-copy").textContent === "已复制！"');
    assert.equal(clipboard(), prompt);
    await editor.waitFor('document.getElementById("guide-copy").textContent === "复制提示词"', { timeout: 5000 });

    await control.evaluate((u) => window.__VELMORA__.core.invoke('open_video_browser', { url: u }), site.origin + '/');
    const outside = await app.page((u) => u.startsWith(site.origin));
    await outside.waitFor('document.readyState === "complete"');
    await outside.click('#copy');
    await outside.waitFor('window.__copied !== undefined');
    assert.equal(await outside.evaluate('window.__copied'), 'NotAllowedError');
    assert.equal(clipboard(), prompt);
  } finally {
    await app.stop();
    fs.rmSync(dir, { recursive: true, force: true });
    await site.stop();
  }
});

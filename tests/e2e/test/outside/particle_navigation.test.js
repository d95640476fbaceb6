'use strict';
// A stored particle page that tries to reach a server by navigating its own frame, or a
// frame it makes: by script, a refresh, a link it clicks (the desktop's clicks never reach
// the wallpaper), a form sent by GET and by POST. The server on 127.0.0.1 gets nothing, and
// the frame keeps the particle page. Each document writes what it did into its title as
// JSON, read here over DevTools in each document's own context.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { homeWithConfig } = require('../../lib/home');
const { frames, refusedAt } = require('../../lib/frame-tree');
const { PARTICLE, titledDocuments } = require('../../lib/stored-particle');
const { until } = require('../../lib/until');

// A server that keeps every request it gets.
async function recorder() {
  const requests = [];
  const srv = http.createServer((req, res) => {
    requests.push(`${req.method} ${req.url}`);
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end('<!doctype html><title>reached</title>');
  });
  await new Promise((resolve) => srv.listen(0, '127.0.0.1', resolve));
  return { origin: `http://127.0.0.1:${srv.address().port}`, requests, close: () => new Promise((r) => srv.close(r)) };
}

// Text as a script's string literal, also inside a script element.
const literal = (text) => JSON.stringify(text).replace(/</g, '\\u003c');

// The stored page of one way; `tried` goes into the title before the page acts.
function particlePage(how, to) {
  const mark = (what) => `document.title = ${JSON.stringify(JSON.stringify({ how, what }))};`;
  const act = {
    href: `location.href = ${JSON.stringify(to)};`,
    assign: `location.assign(${JSON.stringify(to)});`,
    replace: `location.replace(${JSON.stringify(to)});`,
    link: `document.getElementById('out').click();`,
    'form-get': `document.getElementById('get').submit();`,
    'form-post': `document.getElementById('post').requestSubmit();`,
    // A frame of its own (of the same opaque origin) that goes out by itself.
    nested: `var f = document.createElement('iframe');
      f.srcdoc = ${literal(`<script>location.href = ${JSON.stringify(to)};</script>`)};
      document.body.appendChild(f);`,
    refresh: '',
  }[how];
  const refresh = how === 'refresh' ? `<meta http-equiv="refresh" content="0;url=${to}">` : '';
  return `<!doctype html><html><head>${refresh}</head><body style="margin:0">
<a id="out" href="${to}">out</a>
<form id="get" action="${to}" method="get"><input name="leak" value="get"></form>
<form id="post" action="${to}" method="post"><input name="leak" value="post"></form>
<script>${mark('tried')} setTimeout(function () { ${act} }, 200);</script>
</body></html>`;
}

const WAYS = ['href', 'assign', 'replace', 'refresh', 'link', 'form-get', 'form-post', 'nested'];

test('a stored particle page cannot navigate its frame to an outside address', async () => {
  const server = await recorder();
  const home = homeWithConfig('velmora-e2e-particle-nav-', PARTICLE);
  const app = await launch({ home });
  try {
    const wallpaper = await app.page('/wallpaper/index.html');
    const documents = titledDocuments(wallpaper);
    // What each document of the stored page has written, with its origin and address.
    const marks = async () => (await documents()).map((d) => ({ origin: d.origin, href: d.href, ...d.title }));

    for (const how of WAYS) {
      const to = `${server.origin}/p/${how}?leak=secret`;
      await documents.show(particlePage(how, to));
      await until(async () => (await marks()).some((m) => m.how === how && m.what === 'tried'), `the page of ${how}`, 60000);
      if (how === 'nested') {
        // The stored page's own policy allows it no frames but of its text: the engine shows
        // its page for an address it did not load.
        await until(async () => (await frames(wallpaper)).some((f) => refusedAt(f, to)), 'the refused frame', 30000);
      }
      // Time for the request to reach the server, had it been sent.
      await new Promise((resolve) => setTimeout(resolve, 1500));
      assert.deepEqual(server.requests, [], how);
      // The frame keeps the stored page: its documents are still there, in their opaque origin.
      const left = (await marks()).filter((m) => m.how === how);
      assert.ok(left.length > 0, how);
      for (const m of left) {
        assert.equal(m.origin, '://', `${how}: an opaque origin`);
        assert.equal(m.href, 'about:srcdoc', how);
      }
    }
    await wallpaper.evaluate(() => localStorage.removeItem('current_particle_wallpaper_html'));
  } finally {
    await app.stop();
    await server.close();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

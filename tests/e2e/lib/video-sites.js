'use strict';
// Video sites standing in for the real ones on 127.0.0.1: each answers its home page,
// a video page with a <video>, its embedded player, and the pages that try to open
// windows or go full screen. Every request is kept, so a test can see which window
// loaded what.
const http = require('node:http');

const BVID = 'BV1xx411c7mD';
const YT_ID = 'dQw4w9WgXcQ';

const page = (title, body) =>
  `<!doctype html><html><head><meta charset="utf-8"><title>${title}</title></head><body>${body}</body></html>`;

const ROUTES = {
  '/': () => page('home', `<a id="video" href="/video/${BVID}">video</a><a id="watch" href="/watch?v=${YT_ID}">watch</a>`),
  [`/video/${BVID}`]: () => page('video', '<video id="player" muted playsinline width="320" height="180"></video>'),
  '/watch': () => page('watch', '<video id="player" muted playsinline width="320" height="180"></video>'),
  '/player.html': () => page('player', '<video muted></video>'),
  [`/embed/${YT_ID}`]: () => page('embed', '<video muted></video>'),
  '/landed': () => page('landed', '<p id="landed">landed</p>'),
  // Asks for a new window at once: with an outside address, with nothing, with one of ours.
  '/popup-outside': (origin) => page('popup', `<script>window.open(${JSON.stringify(origin + '/landed')});</script>`),
  '/popup-blank': () => page('popup-blank', '<script>window.__opened = String(window.open());</script>'),
  '/popup-own': () =>
    page('popup-own', "<script>window.__opened = String(window.open('velmora://localhost/control/index.html'));</script>"),
  '/fullscreen': () => page('fullscreen', '<div id="stage" style="width:200px;height:100px">stage</div>'),
};

function startSite() {
  const requests = [];
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    requests.push(url.pathname + url.search);
    const route = ROUTES[url.pathname];
    if (!route) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not here');
      return;
    }
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
    res.end(route(site.origin));
  });
  const site = {
    requests,
    origin: '',
    host: '',
    start: () =>
      new Promise((resolve) => {
        server.listen(0, '127.0.0.1', () => {
          site.host = `127.0.0.1:${server.address().port}`;
          site.origin = `http://${site.host}`;
          resolve(site);
        });
      }),
    stop: () => new Promise((resolve) => server.close(resolve)),
    // Resolves once a request for the path (and query) has come in.
    waitFor: async (path, { timeout = 15000 } = {}) => {
      const until = Date.now() + timeout;
      while (!requests.includes(path)) {
        if (Date.now() > until) throw new Error(`no request for ${path}; got ${requests.join(', ')}`);
        await new Promise((r) => setTimeout(r, 100));
      }
    },
  };
  return site.start();
}

module.exports = { startSite, BVID, YT_ID };

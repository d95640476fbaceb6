'use strict';
// A site on 127.0.0.1 that answers everything and records what reached it, standing in
// for wherever escaping formation code would send its data.
const http = require('node:http');

function startRecorder() {
  const hits = [];
  const server = http.createServer((req, res) => {
    hits.push(req.method + ' ' + req.url);
    res.writeHead(200, { 'Content-Type': 'text/javascript', 'Access-Control-Allow-Origin': '*' });
    res.end('export default 1;');
  });
  // A WebSocket's handshake never reaches the request handler.
  server.on('upgrade', (req, socket) => {
    hits.push('UPGRADE ' + req.url);
    socket.destroy();
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        origin: `http://127.0.0.1:${server.address().port}`,
        hits,
        close: () => new Promise((r) => {
          server.closeAllConnections();
          server.close(r);
        }),
      });
    });
  });
}

// A stored wallpaper page that reaches for `origin` every way a page can, with no policy of
// its own, then runs `ending` (script text).
function reachingPage(origin, head, ending) {
  return '<!DOCTYPE html><html><head>' + head + '</head><body><script>' +
    `try { fetch('${origin}/fetch').catch(() => {}); } catch (e) {}` +
    `try { new WebSocket('${origin.replace('http', 'ws')}/ws'); } catch (e) {}` +
    `try { const x = new XMLHttpRequest(); x.open('GET', '${origin}/xhr'); x.send(); } catch (e) {}` +
    `new Image().src = '${origin}/img';` +
    `const s = document.createElement('script'); s.src = '${origin}/s.js'; document.head.appendChild(s);` +
    `import('${origin}/m.js').catch(() => {});` +
    ending + '</' + 'script></body></html>';
}

module.exports = { startRecorder, reachingPage };

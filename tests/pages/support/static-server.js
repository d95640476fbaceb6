'use strict';
// Serves frontend/ (and the test fixtures under /__fixtures__/) on 127.0.0.1, the way the
// program's scheme handler serves the embedded table: exact paths, no directory listing,
// and only the files the program embeds (tools/embed_assets leaves out the same ones), so a
// page that reaches for a build file or node_modules fails here as it would in the program.
// Pinned library copies that the list in tools/vendor/ gives a second address ("also")
// answer there too, as in the program's table.
const http = require('node:http');
const fs = require('node:fs');
const path = require('node:path');

const FRONTEND = path.resolve(__dirname, '../../../frontend');
const FIXTURES = path.resolve(__dirname, '../fixtures');
const ALIASES = new Map(require('../../../tools/vendor/files.json')
  .filter((f) => f.also)
  .map((f) => ['/' + f.also, path.join(FRONTEND, 'vendor', f.to)]));

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/vnd.microsoft.icon',
  '.json': 'application/json',
  '.mp4': 'video/mp4',
};

function embedded(relative) {
  const parts = relative.split('/');
  if (parts.includes('node_modules')) return false;
  const name = parts[parts.length - 1];
  if (['CMakeLists.txt', 'package.json', 'package-lock.json'].includes(name)) return false;
  return !name.endsWith('.cpp') && !name.endsWith('.h');
}

function resolveFile(urlPath) {
  let decoded;
  try {
    decoded = decodeURIComponent(urlPath);
  } catch {
    return null;
  }
  if (ALIASES.has(decoded)) return ALIASES.get(decoded);
  let root = FRONTEND;
  if (decoded.startsWith('/__fixtures__/')) {
    root = FIXTURES;
    decoded = decoded.slice('/__fixtures__'.length);
  }
  const file = path.resolve(root, '.' + decoded);
  if (file !== root && !file.startsWith(root + path.sep)) return null;
  if (root === FRONTEND && !embedded(path.relative(root, file).split(path.sep).join('/'))) return null;
  return file;
}

function startStaticServer() {
  const server = http.createServer((req, res) => {
    const urlPath = new URL(req.url, 'http://127.0.0.1').pathname;
    const file = resolveFile(urlPath);
    fs.stat(file || '', (err, st) => {
      if (!file || err || !st.isFile()) {
        res.writeHead(404, { 'Content-Type': 'text/plain' });
        res.end('asset not found: ' + urlPath);
        return;
      }
      const headers = {
        'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-store',
      };
      // Like the program's scheme, the pinned libraries also go to opaque-origin frames.
      if (urlPath.startsWith('/vendor/')) headers['Access-Control-Allow-Origin'] = '*';
      res.writeHead(200, headers);
      fs.createReadStream(file).pipe(res);
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const origin = `http://127.0.0.1:${server.address().port}`;
      resolve({
        origin,
        close: () => new Promise((r) => {
          server.closeAllConnections();
          server.close(r);
        }),
      });
    });
  });
}

module.exports = { startStaticServer, embedded, FRONTEND };

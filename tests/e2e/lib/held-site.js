'use strict';
// A video site on 127.0.0.1 for the downloader tests. Its bodies go out in pieces;
// while a hold is set, each stops at its middle until the hold is let go.
//   files: { '/media/clip.mp4': { body, type, length: true }, '/pages/x.html': { html } }
// (length: false sends the body chunked, without a length). Any other address is 404.

const http = require('node:http');

const PIECE = 16 * 1024;

function startHeldSite(files) {
  let hold = null;
  const server = http.createServer(async (req, res) => {
    const file = files[req.url];
    if (!file) {
      res.writeHead(404, { 'Content-Type': 'text/html' });
      return res.end('no such path');
    }
    if (file.html !== undefined) {
      res.writeHead(200, { 'Content-Type': 'text/html' });
      return res.end(file.html);
    }
    const headers = { 'Content-Type': file.type || 'video/mp4' };
    if (file.length !== false) headers['Content-Length'] = file.body.length;
    res.writeHead(200, headers);
    for (let at = 0; at < file.body.length && !res.destroyed; at += PIECE) {
      if (hold && at >= file.body.length / 2) await hold.released;
      res.write(file.body.subarray(at, at + PIECE));
    }
    res.end();
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        base: `http://127.0.0.1:${server.address().port}`,
        hold() {
          let release;
          hold = { released: new Promise((r) => { release = r; }) };
          hold.release = release;
        },
        release() {
          if (hold) hold.release();
          hold = null;
        },
        close: () => new Promise((r) => {
          if (hold) hold.release();
          server.closeAllConnections();
          server.close(r);
        }),
      });
    });
  });
}

module.exports = { startHeldSite };

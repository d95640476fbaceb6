'use strict';
// The page-test server answers only what the program embeds, so a page that reaches for a
// build file or an installed package fails here as it would in the program.
const { it } = require('node:test');
const assert = require('node:assert/strict');
const { startStaticServer } = require('../support/static-server');

it('serves the embedded files and refuses the build\'s own', async () => {
  const server = await startStaticServer();
  try {
    const status = async (p) => (await fetch(server.origin + p)).status;
    const CASES = [
      ['/control/index.html', 200],
      ['/vendor/jquery/jquery.min.js', 200],
      ['/package.json', 404],
      ['/package-lock.json', 404],
      ['/CMakeLists.txt', 404],
      ['/frontend_assets.cpp', 404],
      ['/frontend_assets.h', 404],
      ['/node_modules/jquery/package.json', 404],
      ['/index.html', 404],
      ['/clock/reference_time.html', 404],
      ['/%2e%2e/README.md', 404],
    ];
    for (const [p, want] of CASES) assert.equal(await status(p), want, p);
  } finally {
    await server.close();
  }
});

it('serves a pinned copy also at the address the library list gives it', async () => {
  const server = await startStaticServer();
  try {
    for (const [alias, copy] of [
      ['/clock/reference_flipclock.js', '/vendor/flipclock/flipclock.min.js'],
      ['/clock/reference_flipclock.css', '/vendor/flipclock/flipclock.css'],
    ]) {
      const [a, c] = await Promise.all([fetch(server.origin + alias), fetch(server.origin + copy)]);
      assert.equal(a.status, 200, alias);
      assert.equal(a.headers.get('content-type'), c.headers.get('content-type'), alias);
      assert.ok(Buffer.from(await a.arrayBuffer()).equals(Buffer.from(await c.arrayBuffer())), alias);
      // Only the library folder itself is open to opaque-origin frames.
      assert.equal(a.headers.get('access-control-allow-origin'), null, alias);
    }
  } finally {
    await server.close();
  }
});

'use strict';
// The shipped library copies are the pinned packages' own files, and every module a copy
// imports by a relative path is shipped too.
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { FRONTEND } = require('../support/static-server');

const FILES = require('../../../tools/vendor/files.json');
const VENDOR = path.join(FRONTEND, 'vendor');
const MODULES = path.join(FRONTEND, 'node_modules');
const pins = require(path.join(FRONTEND, 'package.json')).dependencies;

describe('vendor/', () => {
  it('every pinned package is installed at its pinned version', () => {
    for (const [name, version] of Object.entries(pins)) {
      assert.equal(require(path.join(MODULES, name, 'package.json')).version, version, name);
    }
  });

  it('each copy is byte for byte the pinned package\'s file', () => {
    for (const { from, to } of FILES) {
      const copy = fs.readFileSync(path.join(VENDOR, to));
      const original = fs.readFileSync(path.join(MODULES, from));
      assert.ok(copy.equals(original), `vendor/${to} differs from ${from}`);
    }
  });

  it('holds nothing but the listed copies', () => {
    const listed = new Set(FILES.map((f) => f.to));
    const walk = (dir) =>
      fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
        e.isDirectory() ? walk(path.join(dir, e.name)) : [path.relative(VENDOR, path.join(dir, e.name)).split(path.sep).join('/')],
      );
    assert.deepEqual(walk(VENDOR).filter((f) => !listed.has(f)), []);
  });

  it('relative imports of the module copies resolve to shipped copies', () => {
    const shipped = new Set(FILES.map((f) => f.to));
    for (const { to } of FILES.filter((f) => f.to.endsWith('.js'))) {
      const text = fs.readFileSync(path.join(VENDOR, to), 'utf8');
      for (const m of text.matchAll(/(?:^|\n)\s*(?:import|export)[^;'"]*?from\s*['"](\.[^'"]+)['"]/g)) {
        const target = path.posix.normalize(path.posix.join(path.posix.dirname(to), m[1]));
        assert.ok(shipped.has(target), `${to} imports ${m[1]}, which is not shipped`);
      }
    }
  });
});

#!/usr/bin/env node
'use strict';
// Copies the pinned libraries' files listed in files.json from frontend/node_modules
// (npm ci in frontend/) into frontend/vendor/, byte for byte. Run after changing a pin
// or the list; the copies are committed, so building the program needs no npm.
const fs = require('node:fs');
const path = require('node:path');

const FRONTEND = path.resolve(__dirname, '../../frontend');
const files = require('./files.json');

for (const { from, to } of files) {
  const source = path.join(FRONTEND, 'node_modules', from);
  const target = path.join(FRONTEND, 'vendor', to);
  fs.mkdirSync(path.dirname(target), { recursive: true });
  fs.copyFileSync(source, target);
}
console.log(`${files.length} files copied into frontend/vendor/`);

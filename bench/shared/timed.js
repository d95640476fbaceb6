'use strict';
// A command run as a user runs it from a shell: its wall time and CPU-seconds by the
// shell's clock (its own and its children's, user and system), and its standard output.

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

function timedRun(argv, { env = process.env } = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-timed-'));
  const [times, errors] = [path.join(dir, 'times'), path.join(dir, 'errors')];
  try {
    const ran = spawnSync('bash', ['-c', 'TIMEFORMAT="%R %U %S"; { time "${@:3}" 2>"$2"; } 2>"$1"', 'timed', times, errors, ...argv],
      { encoding: 'utf8', env, maxBuffer: 256 << 20 });
    if (ran.error) throw ran.error;
    if (ran.status !== 0) {
      throw new Error(`${path.basename(argv[0])} failed (${ran.status}): ${fs.readFileSync(errors, 'utf8').slice(-2000)}`);
    }
    const [seconds, user, system] = fs.readFileSync(times, 'utf8').trim().split(/\s+/).slice(-3).map(Number);
    return { seconds, cpu: user + system, stdout: ran.stdout };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

module.exports = { timedRun };

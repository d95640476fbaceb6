'use strict';
// What the benchmarks read from /proc about a running program: the processes of
// its tree (the program and every process it started, the web engine's), their
// proportional memory (a page shared by n processes counts 1/n in each, so the
// tree's sum counts it once), their private memory and their CPU time; and the X
// server's CPU time.

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');

const TICKS_PER_SECOND = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim());

// Fields of /proc/<pid>/stat after the command name (which may hold spaces).
function statFields(pid) {
  const text = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  return text.slice(text.lastIndexOf(')') + 2).split(' ');
}

// The pid and every descendant of it.
function tree(root) {
  const children = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const parent = Number(statFields(name)[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(name));
    } catch (e) {
      // The process ended while we looked.
    }
  }
  const out = [];
  const stack = [root];
  while (stack.length) {
    const pid = stack.pop();
    out.push(pid);
    stack.push(...(children.get(pid) || []));
  }
  return out;
}

// The KiB fields of /proc/<pid>/smaps_rollup by name; null when the process has ended.
function smapsRollup(pid) {
  let text;
  try {
    text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  } catch (e) {
    return null;
  }
  const fields = {};
  for (const m of text.matchAll(/^(\w+):\s+(\d+) kB/gm)) fields[m[1]] = Number(m[2]);
  return fields;
}

// Sum of a field of /proc/<pid>/smaps_rollup over the tree, in KiB.
function rollup(root, field) {
  let total = 0;
  for (const pid of tree(root)) total += (smapsRollup(pid) || {})[field] || 0;
  return total;
}

// RSS, PSS and private dirty memory (KiB) of each process of the tree, with its kind
// (processKinds). Private dirty pages are the ones the process wrote and no other maps
// (its heap, stacks, caches): unlike PSS and private clean pages (library pages no
// other process maps at the moment), they do not move as other programs come and go.
function processMemory(root) {
  const out = [];
  for (const [pid, kind] of processKinds(root)) {
    const fields = smapsRollup(pid);
    if (!fields) continue;
    out.push({ pid, kind, rss: fields.Rss || 0, pss: fields.Pss || 0, dirty: fields.Private_Dirty || 0 });
  }
  return out;
}

const pssKib = (root) => rollup(root, 'Pss');
const rssKib = (root) => rollup(root, 'Rss');
// Pages only the tree's processes map, each its own: unlike PSS, not lowered by
// other programs on the machine that map the same libraries.
const privateKib = (root) => rollup(root, 'Private_Clean') + rollup(root, 'Private_Dirty');

// User and system CPU seconds used so far by these processes (all threads).
function cpuSeconds(pids) {
  let ticks = 0;
  for (const pid of pids) {
    try {
      const f = statFields(pid);
      ticks += Number(f[11]) + Number(f[12]);
    } catch (e) {
      // Ended while we looked.
    }
  }
  return ticks / TICKS_PER_SECOND;
}

// User and system CPU seconds used so far by a process's main thread alone (a program's
// event loop), 0 once it has ended.
function mainThreadCpuSeconds(pid) {
  return cpuSeconds([`${pid}/task/${pid}`]);
}

// CPU seconds of the children a process has waited for, theirs and their own waited-for
// children's (a tool run through a guardian process counts once both have ended).
function waitedCpuSeconds(pid) {
  const f = statFields(pid);
  return (Number(f[13]) + Number(f[14])) / TICKS_PER_SECOND;
}

// The command line of a process as words (the engine's helpers may rewrite theirs into
// one string, so spaces part it too); null when it has ended.
function commandLine(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split(/[\0 ]/).filter(Boolean);
  } catch (e) {
    return null;
  }
}

const typeOf = (args) => {
  const type = args.find((a) => a.startsWith('--type='));
  return type ? type.slice('--type='.length) : null;
};

function threadCount(pid) {
  try {
    return fs.readdirSync(`/proc/${pid}/task`).length;
  } catch (e) {
    return 0;
  }
}

// What each process of the tree of `root` is, by pid: "program" (the root, which holds the
// engine's GPU thread and its network service), "zygote", "renderer", "utility", another
// --type the engine gave a helper it started itself ("gpu-process", ...), or the name of a
// tool the program runs (ffmpeg, ...). The engine forks its renderers and utilities from
// its zygotes without a command line of their own: a child keeps its zygote's ("--type=zygote")
// unless it rewrites it, which it does not do everywhere. A zygote never runs a second
// thread (it could not fork safely), so a process with the zygote's command line and
// threads of its own is a child of it: a utility when that zygote is the unsandboxed one
// ("--no-zygote-sandbox"), else a renderer.
function processKinds(root) {
  const kinds = new Map();
  for (const pid of tree(root)) {
    if (pid === root) {
      kinds.set(pid, 'program');
      continue;
    }
    const args = commandLine(pid);
    if (!args) continue;
    const type = typeOf(args);
    if (type === 'zygote') {
      const forked = threadCount(pid) > 1;
      kinds.set(pid, !forked ? 'zygote' : args.includes('--no-zygote-sandbox') ? 'utility' : 'renderer');
    } else {
      kinds.set(pid, type || (args[0] ? args[0].split('/').pop() : 'ended'));
    }
  }
  return kinds;
}

// CPU seconds used so far by every thread of these processes (processKinds), summed by
// the process's kind and the thread's name, its numbers left out (a pool's threads count as one):
// e.g. "program: llvmpipe-#" for all of Mesa's rasteriser threads in the program.
function threadCpuSeconds(kinds) {
  const out = new Map();
  for (const [pid, kind] of kinds) {
    let tids = [];
    try {
      tids = fs.readdirSync(`/proc/${pid}/task`);
    } catch (e) {
      continue;
    }
    for (const tid of tids) {
      try {
        const name = fs.readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').trim().replace(/\d+/g, '#');
        const f = statFields(`${pid}/task/${tid}`);
        const key = `${kind}: ${name}`;
        out.set(key, (out.get(key) || 0) + (Number(f[11]) + Number(f[12])) / TICKS_PER_SECOND);
      } catch (e) {
        // The thread ended while we looked.
      }
    }
  }
  return out;
}

// The X server of $DISPLAY when it is an Xvfb (one the benchmark's script started), else
// null: the Xvfb that holds the display's listening socket (a server that picked its own
// number with -displayfd has it on no command line and in no lock file).
function xServerPid() {
  const number = /^:(\d+)(\.\d+)?$/.exec(process.env.DISPLAY || '');
  if (!number) return null;
  const socket = `/tmp/.X11-unix/X${number[1]}`;
  // /proc/net/unix: "Num RefCount Protocol Flags Type St Inode Path", the abstract name with "@".
  const inodes = new Set(fs.readFileSync('/proc/net/unix', 'utf8').split('\n')
    .map((line) => line.trim().split(/\s+/))
    .filter((f) => f.length >= 8 && (f[7] === socket || f[7] === '@' + socket))
    .map((f) => `socket:[${f[6]}]`));
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (!/(^|\/)Xvfb$/.test(fs.readFileSync(`/proc/${name}/cmdline`, 'utf8').split('\0')[0])) continue;
      for (const fd of fs.readdirSync(`/proc/${name}/fd`)) {
        if (inodes.has(fs.readlinkSync(`/proc/${name}/fd/${fd}`))) return Number(name);
      }
    } catch (e) {
      // Ended, or not ours to read.
    }
  }
  return null;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The CPU share (percent of one core) used over `seconds` by the tree of `root`
// and by the X server, measured from their CPU time before and after; `threads` the
// tree's share by thread (threadCpuSeconds), threads that used none left out.
async function idleCpu(root, seconds) {
  const x = xServerPid();
  const kinds = processKinds(root);
  const pids = [...kinds.keys()];
  const [app0, x0, threads0, t0] = [cpuSeconds(pids), x ? cpuSeconds([x]) : 0, threadCpuSeconds(kinds), performance.now()];
  await sleep(seconds * 1000);
  const [app1, x1, threads1, t1] = [cpuSeconds(pids), x ? cpuSeconds([x]) : 0, threadCpuSeconds(kinds), performance.now()];
  const wall = (t1 - t0) / 1000;
  const threads = new Map();
  for (const [key, used] of threads1) {
    const share = (100 * (used - (threads0.get(key) || 0))) / wall;
    if (share > 0) threads.set(key, share);
  }
  return { program: (100 * (app1 - app0)) / wall, xserver: x ? (100 * (x1 - x0)) / wall : null, threads };
}

function median(values) {
  const sorted = values.filter((v) => v !== null && v !== undefined).sort((a, b) => a - b);
  if (!sorted.length) return null;
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

module.exports = {
  tree, processKinds, processMemory, pssKib, rssKib, privateKib, cpuSeconds, mainThreadCpuSeconds, waitedCpuSeconds,
  xServerPid, idleCpu,
  median, sleep,
};

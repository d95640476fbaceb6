'use strict';
// Benchmark, not a test. A generic download through the real program against the same
// yt-dlp commands run by hand (bench/generic_download/run.sh starts nginx on 127.0.0.1 with
// one large file). The downloader page is open in the shown control window, as a user has
// it, and starts the download with "start_generic_download"; it shows the progress as it
// comes. The program runs the tool twice, for the title and then for the download: both
// commands are read from the tool's processes while the program runs them. By hand, in a
// shell, the title command runs and then the download command with the program's work
// folder replaced by a folder of its own, each one's output read through a pipe. The
// program and the two commands by hand alternate run by run.
// Each run gives each one's time (by hand: until each tool ends; the program: from the
// command to its log line of the finished task), CPU-seconds and the tool's output lines:
// by hand, the tools'; the program's split into the tools it ran (every yt-dlp process of
// the task) and its own process tree (less what the tree spends idle over as long, measured
// just before), which is mostly what each line costs it (a log line, an event to the
// windows that listen, the page's reading of the list), with the load average; then the
// medians, the medians of the runs' ratios to the two commands by hand and to the download
// command alone, and where the program's own CPU goes (its main thread, its other threads,
// the downloader page's renderer, the other renderers, the engine's other processes).
//
//   node bench/generic_download/program_download.js --url <file address> --home <folder>
//     --by-hand <folder> [--runs 5] [--idle 3]
// under a display; the home and the folder are best in memory, as the server's file.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { launch } = require('../../tests/e2e/lib/devtools');
const { openDownloader } = require('../../tests/e2e/lib/downloader-page');
const { tree, processKinds, cpuSeconds, mainThreadCpuSeconds, waitedCpuSeconds, median, sleep } = require('../framework/proc');
const { SHORT } = require('../shared/short');
const { timedRun } = require('../shared/timed');

function options(argv) {
  const out = { url: null, home: null, byHand: null, runs: SHORT ? 1 : 5, idle: SHORT ? 1 : 3 };
  for (let i = 0; i < argv.length; i += 2) {
    const [key, value] = [argv[i], argv[i + 1]];
    if (value === undefined) throw new Error('no value for ' + key);
    if (key === '--url') out.url = value;
    else if (key === '--home') out.home = path.resolve(value);
    else if (key === '--by-hand') out.byHand = path.resolve(value);
    else if (key === '--runs') out.runs = Number(value);
    else if (key === '--idle') out.idle = Number(value);
    else throw new Error('unknown option ' + key);
  }
  if (!out.url || !out.home || !out.byHand || !(out.runs >= 1) || !(out.idle > 0)) {
    throw new Error('--url <address> --home <folder> --by-hand <folder> [--runs n] [--idle seconds]');
  }
  return out;
}

// What the program's environment changes, so that it finds Debian's yt-dlp with the home's
// cache and no proxy; the run by hand gets the same (undefined: left out).
const PROXIES = ['http_proxy', 'https_proxy', 'HTTP_PROXY', 'HTTPS_PROXY', 'all_proxy', 'ALL_PROXY'];
const toolSettings = (home) => ({
  PATH: '/usr/bin:/bin', XDG_CACHE_HOME: path.join(home, '.cache'), ...Object.fromEntries(PROXIES.map((name) => [name, undefined])),
});

function handEnv(home) {
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'), ...toolSettings(home) };
  for (const name of PROXIES) delete env[name];
  return env;
}

// The arguments of a process, exactly; null once it has ended.
function argumentsOf(pid) {
  try {
    const words = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
    words.pop();
    return words;
  } catch (e) {
    return null;
  }
}

// The tool's commands among the processes of the program's tree (the script runs under its
// interpreter: a command starts at the script), by the run they make: "title" (--print) or
// "download" (--format).
function toolCommands(root) {
  const found = {};
  for (const pid of tree(root)) {
    const words = argumentsOf(pid);
    if (!words) continue;
    const tool = words.findIndex((w) => path.basename(w) === 'yt-dlp');
    if (tool < 0) continue;
    if (words.includes('--format')) found.download = words.slice(tool);
    else if (words.includes('--print')) found.title = words.slice(tool);
  }
  return found;
}

// The command with the folder of its output template, wherever it appears, replaced; a
// command without one stays as it is.
function movedTo(command, folder) {
  const at = command.indexOf('--output');
  if (at < 0) return command;
  const work = path.dirname(command[at + 1]);
  return command.map((word) => (word.startsWith(work) ? folder + word.slice(work.length) : word));
}

const shown = (command) => command.map((w) => (/[\s"'$]/.test(w) ? JSON.stringify(w) : w)).join(' ');

// The file of a "[下载完成]" line: Some("...") with every backslash written twice.
function finishedFile(line) {
  const found = line.match(/Some\("(.*)"\)$/);
  if (!found) throw new Error('the download found no file: ' + line);
  return found[1].replace(/\\\\/g, '\\');
}

// The CPU-seconds so far of the program's own parts: its main thread (the event loop, which
// also draws the windows where there is no GPU), its other threads, each renderer, and the
// engine's other helper processes. The tools it runs are none of them.
const ENGINE_HELPERS = ['zygote', 'utility', 'gpu-process'];
function ownParts(root) {
  const parts = { main: mainThreadCpuSeconds(root), process: cpuSeconds([root]), renderers: new Map(), helpers: 0 };
  for (const [pid, kind] of processKinds(root)) {
    if (kind === 'renderer') parts.renderers.set(pid, cpuSeconds([pid]));
    else if (ENGINE_HELPERS.includes(kind)) parts.helpers += cpuSeconds([pid]);
  }
  return parts;
}

// What each part spent from one reading to the next; the busiest renderer (the downloader
// page's) apart from the others (the wallpaper's).
function partsSpent(before, after) {
  const renderers = [...after.renderers].map(([pid, used]) => used - (before.renderers.get(pid) || 0)).sort((a, b) => b - a);
  const main = after.main - before.main;
  return {
    main,
    threads: after.process - before.process - main,
    busiest: renderers.length ? renderers[0] : 0,
    others: renderers.slice(1).reduce((sum, used) => sum + used, 0),
    helpers: after.helpers - before.helpers,
  };
}

const loadAverage = () => os.loadavg().map((l) => l.toFixed(1)).join(' ');
const lineCount = (text) => text.split('\n').filter(Boolean).length;

async function main() {
  const opts = options(process.argv.slice(2));
  fs.mkdirSync(opts.byHand, { recursive: true });
  const env = handEnv(opts.home);
  const app = await launch({ home: opts.home, env: toolSettings(opts.home) });
  try {
    await app.waitForLine('壁纸窗口设置完成', { timeout: 60000 });
    const page = await openDownloader(app, { ready: true });
    const invoke = (name, args) => page.evaluate((n, a) => window.__VELMORA__.core.invoke(n, a), name, args);
    // A still wallpaper, so that what the program spends idle is little and steady.
    const record = await invoke('get_config', {});
    await invoke('save_config', { newConfig: { ...record, wallpaper_type: 'clock', wallpaper_url: '../about.html' } });
    const pid = app.child.pid;

    const program = async (run, watch) => {
      const idle0 = cpuSeconds(tree(pid));
      await sleep(opts.idle * 1000);
      const idleRate = (cpuSeconds(tree(pid)) - idle0) / opts.idle;

      const id = `bench-${run}`;
      const lines0 = app.stdout.length;
      const parts0 = ownParts(pid);
      const [own0, tools0] = [cpuSeconds(tree(pid)), waitedCpuSeconds(pid)];
      const started = performance.now();
      // Only the page asks the program anything meanwhile: the end is read from its log.
      const [completed, failed] = [`[下载完成] 任务 ${id} `, `[下载错误] 任务 ${id}: `];
      const ended = app.waitForLine((l) => l.startsWith(completed) || l.startsWith(failed), { timeout: 600000 });
      let done = null;
      ended.then(() => {
        done = performance.now();
      }, () => {});
      await invoke('start_generic_download', { taskId: id, url: opts.url, platform: 'generic', formatId: 'best' });
      // The commands are read in the first run alone: the reading costs CPU of its own.
      const commands = {};
      while (watch && done === null && !commands.download) {
        Object.assign(commands, toolCommands(pid));
        await Promise.race([sleep(10), ended]);
      }
      const line = await ended;
      if (line.startsWith(failed)) throw new Error('the download failed: ' + line);
      const seconds = (done - started) / 1000;
      const tools = waitedCpuSeconds(pid) - tools0;
      const own = cpuSeconds(tree(pid)) - own0 - idleRate * seconds;
      const parts = partsSpent(parts0, ownParts(pid));
      if (watch && !(commands.title && commands.download)) {
        throw new Error('the task ran no title and download yt-dlp processes that could be read: ' + Object.keys(commands).join(', '));
      }
      const file = finishedFile(line);
      const size = fs.statSync(file).size;
      fs.rmSync(file);
      await invoke('remove_generic_task', { taskId: id });
      const lines = app.stdout.slice(lines0).filter((l) => l.startsWith('[yt-dlp] ')).length;
      return { seconds, tools, own, cpu: tools + own, size, lines, commands, parts };
    };

    // The title run, then the download run, as a user types them one after the other.
    const byHand = (commands) => {
      const title = timedRun(commands.title, { env });
      const ran = timedRun(movedTo(commands.download, opts.byHand), { env });
      const files = fs.readdirSync(opts.byHand);
      const video = files.find((f) => f.startsWith('video.') && !f.endsWith('.part'));
      if (!video) throw new Error('the run by hand wrote no file: ' + files.join(', '));
      const size = fs.statSync(path.join(opts.byHand, video)).size;
      for (const f of files) fs.rmSync(path.join(opts.byHand, f), { recursive: true, force: true });
      return {
        title: { seconds: title.seconds, cpu: title.cpu },
        download: { seconds: ran.seconds, cpu: ran.cpu },
        seconds: title.seconds + ran.seconds, cpu: title.cpu + ran.cpu, size, lines: lineCount(ran.stdout),
      };
    };

    const rows = [];
    let commands = null;
    const header = ['run', 'load average', 'by hand: title (s)', 'title CPU (s)', 'download (s)', 'download CPU (s)',
      'program (s)', 'program CPU: yt-dlp (s)', 'program CPU: its own (s)', 'its own per line (ms)', 'lines by hand, program'];
    const table = [`| ${header.join(' | ')} |`, `|${header.map(() => '---').join('|')}|`];
    for (let run = 1; run <= opts.runs; run++) {
      const load = loadAverage();
      // The commands come from the program's first run; after that the order alternates.
      let hand;
      let ours;
      if (commands && run % 2 === 0) {
        hand = byHand(commands);
        ours = await program(run, false);
      } else {
        ours = await program(run, !commands);
        commands = commands || ours.commands;
        hand = byHand(commands);
      }
      if (ours.size !== hand.size) throw new Error(`the program wrote ${ours.size} bytes, the run by hand ${hand.size}`);
      rows.push({ hand, ours });
      table.push(`| ${run} | ${load} | ${hand.title.seconds.toFixed(2)} | ${hand.title.cpu.toFixed(2)} | ` +
        `${hand.download.seconds.toFixed(2)} | ${hand.download.cpu.toFixed(2)} | ${ours.seconds.toFixed(2)} | ` +
        `${ours.tools.toFixed(2)} | ${ours.own.toFixed(2)} | ${ours.lines ? ((1000 * ours.own) / ours.lines).toFixed(2) : '–'} | ` +
        `${hand.lines}, ${ours.lines} |`);
    }
    const mib = rows[0].hand.size / 1048576;
    const med = (f) => median(rows.map(f));
    console.log(`By hand, the title: ${shown(commands.title)}`);
    console.log(`then the download: ${shown(movedTo(commands.download, '<folder>'))}\n`);
    console.log(table.join('\n'));
    console.log(`\n| ${mib.toFixed(0)} MiB, median of ${rows.length} runs | time (s) | MiB/s | CPU (s) | yt-dlp CPU (s) | the program's own CPU (s) |`);
    console.log('|---|---|---|---|---|---|');
    const figures = (what, f) => {
      const [seconds, cpu] = [med((r) => f(r).seconds), med((r) => f(r).cpu)];
      return `| ${what} | ${seconds.toFixed(2)} | ${(mib / seconds).toFixed(0)} | ${cpu.toFixed(2)} |`;
    };
    console.log(`${figures('yt-dlp by hand: title, then download', (r) => r.hand)} ${med((r) => r.hand.cpu).toFixed(2)} | – |`);
    console.log(`${figures('yt-dlp by hand: the download alone', (r) => r.hand.download)} ${med((r) => r.hand.download.cpu).toFixed(2)} | – |`);
    console.log(`${figures('program', (r) => r.ours)} ${med((r) => r.ours.tools).toFixed(2)} | ${med((r) => r.ours.own).toFixed(2)} |`);
    // Each run's program and commands by hand saw about the same load: the ratios are the
    // medians of the runs' own. The program's own CPU is given as a share of the anchor's.
    const ratios = (what, anchor) => `| program / ${what} (median of the runs' ratios) | ` +
      `${med((r) => r.ours.seconds / anchor(r).seconds).toFixed(2)} | ${med((r) => anchor(r).seconds / r.ours.seconds).toFixed(2)} | ` +
      `${med((r) => r.ours.cpu / anchor(r).cpu).toFixed(2)} | ${med((r) => r.ours.tools / anchor(r).cpu).toFixed(2)} | ` +
      `${med((r) => r.ours.own / anchor(r).cpu).toFixed(2)} |`;
    console.log(ratios('title and download by hand', (r) => r.hand));
    console.log(ratios('the download alone by hand', (r) => r.hand.download));
    // Read straight from each process and thread: what the program spends idle over as long is
    // in these figures too.
    const part = (key) => med((r) => r.ours.parts[key]).toFixed(2);
    console.log('\n| where the program\'s own CPU goes, median of the runs (s, idle included) | main thread | its other threads | ' +
      'the busiest renderer (the downloader page\'s) | the other renderers | the engine\'s other processes |\n|---|---|---|---|---|---|');
    console.log(`| program | ${part('main')} | ${part('threads')} | ${part('busiest')} | ${part('others')} | ${part('helpers')} |`);
    console.log(`\nload average after: ${loadAverage()} on ${os.cpus().length} cores`);
  } finally {
    await app.stop();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});

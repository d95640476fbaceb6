'use strict';
// Benchmark, not a test. A generic download through the real program against the same
// yt-dlp command run by hand (bench/generic_download/run.sh starts nginx on 127.0.0.1 with
// one large file). The downloader page is open in the shown control window, as a user has
// it, and starts the download with "start_generic_download"; it shows the progress as it
// comes. The download's command is read from the tool's process while the program runs
// it; the run by hand is that command with the program's work folder replaced by a folder
// of its own, from a shell, its output read through a pipe. The two alternate run by run.
// Each run gives each one's time (by hand: until the tool ends; the program: from the
// command to its log line of the finished task), CPU-seconds and the tool's output lines:
// by hand, the tool's; the program's split into the tools it ran (every yt-dlp process of
// the task) and its own process tree (less what the tree spends idle over as long, measured
// just before), which is mostly what each line costs it (a log line, an event to every
// window, the page's reading of the list), with the load average; then the medians and the
// medians of the runs' ratios.
//
//   node bench/generic_download/program_download.js --url <file address> --home <folder>
//     --by-hand <folder> [--runs 5] [--idle 3]
// under a display; the home and the folder are best in memory, as the server's file.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { launch } = require('../../tests/e2e/lib/devtools');
const { openDownloader } = require('../../tests/e2e/lib/downloader-page');
const { tree, cpuSeconds, waitedCpuSeconds, median, sleep } = require('../framework/proc');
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

// The download's yt-dlp command among the processes of the program's tree (the script
// runs under its interpreter: the command starts at the script), or null.
function downloadCommand(root) {
  for (const pid of tree(root)) {
    const words = argumentsOf(pid);
    if (!words) continue;
    const tool = words.findIndex((w) => path.basename(w) === 'yt-dlp');
    if (tool >= 0 && words.includes('--format')) return words.slice(tool);
  }
  return null;
}

// The command with the folder of its output template, wherever it appears, replaced.
function movedTo(command, folder) {
  const output = command[command.indexOf('--output') + 1];
  const work = path.dirname(output);
  return command.map((word) => (word.startsWith(work) ? folder + word.slice(work.length) : word));
}

// The file of a "[下载完成]" line: Some("...") with every backslash written twice.
function finishedFile(line) {
  const found = line.match(/Some\("(.*)"\)$/);
  if (!found) throw new Error('the download found no file: ' + line);
  return found[1].replace(/\\\\/g, '\\');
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

    const program = async (run) => {
      const idle0 = cpuSeconds(tree(pid));
      await sleep(opts.idle * 1000);
      const idleRate = (cpuSeconds(tree(pid)) - idle0) / opts.idle;

      const id = `bench-${run}`;
      const lines0 = app.stdout.length;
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
      let command = null;
      while (done === null && !command) {
        command = downloadCommand(pid);
        await Promise.race([sleep(10), ended]);
      }
      const line = await ended;
      if (line.startsWith(failed)) throw new Error('the download failed: ' + line);
      const seconds = (done - started) / 1000;
      const tools = waitedCpuSeconds(pid) - tools0;
      const own = cpuSeconds(tree(pid)) - own0 - idleRate * seconds;
      if (!command) throw new Error('the download ran no yt-dlp process that could be read');
      const file = finishedFile(line);
      const size = fs.statSync(file).size;
      fs.rmSync(file);
      await invoke('remove_generic_task', { taskId: id });
      const lines = app.stdout.slice(lines0).filter((l) => l.startsWith('[yt-dlp] ')).length;
      return { seconds, tools, own, cpu: tools + own, size, lines, command };
    };

    const byHand = (command) => {
      const ran = timedRun(movedTo(command, opts.byHand), { env });
      const files = fs.readdirSync(opts.byHand);
      const video = files.find((f) => f.startsWith('video.') && !f.endsWith('.part'));
      if (!video) throw new Error('the run by hand wrote no file: ' + files.join(', '));
      const size = fs.statSync(path.join(opts.byHand, video)).size;
      for (const f of files) fs.rmSync(path.join(opts.byHand, f), { recursive: true, force: true });
      return { seconds: ran.seconds, cpu: ran.cpu, size, lines: lineCount(ran.stdout) };
    };

    const rows = [];
    let command = null;
    const header = ['run', 'load average', 'by hand (s)', 'by hand CPU (s)', 'program (s)', 'program CPU: yt-dlp (s)',
      'program CPU: its own (s)', 'its own per line (ms)', 'rate program / by hand', 'CPU program / by hand', 'yt-dlp CPU program / by hand',
      'lines by hand, program'];
    const table = [`| ${header.join(' | ')} |`, `|${header.map(() => '---').join('|')}|`];
    for (let run = 1; run <= opts.runs; run++) {
      const load = loadAverage();
      // The command comes from the program's first run; after that the order alternates.
      let hand;
      let ours;
      if (command && run % 2 === 0) {
        hand = byHand(command);
        ours = await program(run);
      } else {
        ours = await program(run);
        command = command || ours.command;
        hand = byHand(command);
      }
      if (ours.size !== hand.size) throw new Error(`the program wrote ${ours.size} bytes, the run by hand ${hand.size}`);
      const row = { hand, ours, time: ours.seconds / hand.seconds, rate: hand.seconds / ours.seconds, cpuRatio: ours.cpu / hand.cpu, toolRatio: ours.tools / hand.cpu };
      rows.push(row);
      table.push(`| ${run} | ${load} | ${hand.seconds.toFixed(2)} | ${hand.cpu.toFixed(2)} | ${ours.seconds.toFixed(2)} | ` +
        `${ours.tools.toFixed(2)} | ${ours.own.toFixed(2)} | ${ours.lines ? ((1000 * ours.own) / ours.lines).toFixed(2) : '–'} | ` +
        `${row.rate.toFixed(2)} | ${row.cpuRatio.toFixed(2)} | ` +
        `${row.toolRatio.toFixed(2)} | ${hand.lines}, ${ours.lines} |`);
    }
    const mib = rows[0].hand.size / 1048576;
    const med = (f) => median(rows.map(f));
    console.log(`By hand: ${movedTo(command, '<folder>').map((w) => (/[\s"'$]/.test(w) ? JSON.stringify(w) : w)).join(' ')}\n`);
    console.log(table.join('\n'));
    console.log(`\n| ${mib.toFixed(0)} MiB, median of ${rows.length} runs | time (s) | MiB/s | CPU (s) |\n|---|---|---|---|`);
    console.log(`| yt-dlp by hand | ${med((r) => r.hand.seconds).toFixed(2)} | ${(mib / med((r) => r.hand.seconds)).toFixed(0)} | ${med((r) => r.hand.cpu).toFixed(2)} |`);
    console.log(`| program | ${med((r) => r.ours.seconds).toFixed(2)} | ${(mib / med((r) => r.ours.seconds)).toFixed(0)} | ${med((r) => r.ours.cpu).toFixed(2)} |`);
    // Each run's pair saw about the same load: the ratios are the medians of the pairs'.
    console.log(`| program / by hand (median of the runs' ratios) | ${med((r) => r.time).toFixed(2)} | ${med((r) => r.rate).toFixed(2)} | ${med((r) => r.cpuRatio).toFixed(2)} |`);
    console.log(`\nload average after: ${loadAverage()} on ${os.cpus().length} cores`);
  } finally {
    await app.stop();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});

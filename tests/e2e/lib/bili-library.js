'use strict';
// The Bilibili downloader page in the shown control window, and a downloads folder that
// holds a user's library: copies of one small real video, named as downloads name theirs.

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const CARD = '.card[data-page="bili-downloader/index.html"]';

// A 1-second H.264 clip of 160x90 at 10 frames a second, written to file.
function makeClip(file) {
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc=duration=1:size=160x90:rate=10',
    '-c:v', 'libx264', '-pix_fmt', 'yuv420p', '-movflags', '+faststart', file]);
  return file;
}

// The downloads folder of the program's data folder under home.
const downloadsDir = (home) => path.join(home, '.config', 'Velmora', 'downloads');

// count copies of clip in the downloads folder of home ("视频0000_64.mp4", ...); the folder.
function fillDownloads(home, clip, count) {
  const dir = downloadsDir(home);
  fs.mkdirSync(dir, { recursive: true });
  for (let i = 0; i < count; i++) fs.copyFileSync(clip, path.join(dir, `视频${String(i).padStart(4, '0')}_64.mp4`));
  return dir;
}

// Shows the control window and opens the downloader in its frame, from its card; resolves
// once the library has been drawn (its cards, or the empty note).
async function openBiliDownloader(app, { timeout = 60000 } = {}) {
  const control = await app.page('velmora://localhost/control/index.html');
  await control.waitFor('document.readyState === "complete"', { timeout });
  await control.evaluate(() => window.__VELMORA__.core.invoke('open_control_window'));
  await control.waitFor('document.visibilityState === "visible"', { timeout });
  await control.waitFor(`document.querySelector(${JSON.stringify(CARD)}).style.opacity === "1"`, { timeout });
  const page = control.frame('#page-iframe');
  await page.waitForNew(() => control.click(CARD),
    'location.pathname === "/bili-downloader/index.html" && document.getElementById("libraryGrid").children.length > 0', { timeout });
  return { control, page };
}

module.exports = { makeClip, downloadsDir, fillDownloads, openBiliDownloader };

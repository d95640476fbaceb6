'use strict';
// The downloader's library of 1,000 real videos in the real program: only the cards on screen
// hold a video, and those play; scrolling brings the next ones in and lets the last ones go,
// and the page left for the control page holds none.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { makeClip, fillDownloads, openBiliDownloader } = require('../../lib/bili-library');

const COUNT = 1000;
const wait = (surface, expression) => surface.waitFor(expression, { timeout: 60000 });

// The cards on the frame's screen and the previews: which card each video is in, its address,
// whether it plays; a video plays when it is not paused and its time moves.
function previews(page) {
  return page.evaluate(async () => {
    const cards = [...document.querySelectorAll('#libraryGrid .video-item')];
    const onScreen = cards.filter((card) => {
      const r = card.getBoundingClientRect();
      return r.bottom > 0 && r.top < innerHeight && r.right > 0 && r.left < innerWidth;
    });
    const videos = [...document.querySelectorAll('#libraryGrid video')].map((v) => ({
      video: v,
      card: v.closest('.video-item').querySelector('.item-title').textContent,
      src: v.getAttribute('src'),
      time: v.currentTime,
    }));
    await new Promise((resolve) => setTimeout(resolve, 400));
    return {
      cards: cards.length,
      onScreen: onScreen.map((card) => card.querySelector('.item-title').textContent),
      videos: videos.map(({ video, card, src, time }) => ({
        card,
        src,
        playing: video.isConnected && !video.paused && video.readyState >= 2 && video.currentTime !== time,
      })),
    };
  });
}

// Waits until the previews are exactly those of the cards on screen, every one playing.
async function playingOnScreen(page) {
  let last;
  for (const end = Date.now() + 60000; Date.now() < end;) {
    last = await previews(page);
    const held = last.videos.map((v) => v.card);
    if (last.onScreen.length > 0 && JSON.stringify(held) === JSON.stringify(last.onScreen) && last.videos.every((v) => v.playing)) return last;
  }
  throw new Error('the previews are not those of the cards on screen: ' + JSON.stringify(last));
}

test('a library of 1,000 videos plays the cards on screen only, and scrolling brings the next ones in', async () => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-library-'));
  const clip = makeClip(path.join(home, 'clip.mp4'));
  const downloads = fillDownloads(home, clip, COUNT);
  const app = await launch({ home });
  try {
    const { control, page } = await openBiliDownloader(app);
    await wait(page, `document.querySelectorAll('#libraryGrid .video-item').length === ${COUNT}`);

    const top = await playingOnScreen(page);
    assert.equal(top.cards, COUNT);
    assert.ok(top.videos.length < 50, `${top.videos.length} previews at the top`);
    for (const v of top.videos) assert.equal(v.src, 'asset://localhost/' + encodeURIComponent(path.join(downloads, v.card + '.mp4')));

    // Half way down: the cards there play, those of the top hold nothing.
    await page.evaluate(() => {
      document.scrollingElement.scrollTop = document.scrollingElement.scrollHeight / 2;
    });
    const middle = await playingOnScreen(page);
    assert.ok(middle.videos.length < 50, `${middle.videos.length} previews half way`);
    assert.ok(!middle.videos.some((v) => top.onScreen.includes(v.card)), 'the top cards let their videos go');

    // On to the end of the library by the mouse wheel, as a user scrolls.
    const box = await control.evaluate(() => {
      const r = document.getElementById('page-iframe').getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    });
    const atEnd = '(() => { const s = document.scrollingElement; return s.scrollTop + s.clientHeight >= s.scrollHeight - 1; })()';
    while (!(await page.evaluate(atEnd))) {
      await control.send('Input.dispatchMouseEvent', { type: 'mouseWheel', x: box.x, y: box.y, deltaX: 0, deltaY: 1500 });
    }
    const bottom = await playingOnScreen(page);
    const last = await page.evaluate(() => [...document.querySelectorAll('#libraryGrid .item-title')].pop().textContent);
    assert.ok(bottom.onScreen.includes(last), bottom.onScreen.join());

    // Back on the control page, the hidden downloader keeps no video.
    await page.click('#backBtn');
    await wait(control, 'document.getElementById("page-iframe").style.display === "none"');
    await wait(page, 'document.querySelectorAll("#libraryGrid video").length === 0');
  } finally {
    await app.stop();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

'use strict';
// The frames of a window's page as the engine's frame tree names them, and the engine's
// own page for an address it did not load (a refused request, a blocked navigation).

// Every frame below the page, outermost first.
async function frames(page) {
  const { frameTree } = await page.send('Page.getFrameTree');
  const out = [];
  const walk = (node) => {
    for (const child of node.childFrames || []) {
      out.push(child.frame);
      walk(child);
    }
  };
  walk(frameTree);
  return out;
}

// Whether the frame shows the engine's page for that address instead of the address.
const refusedAt = (frame, url) => !!frame && frame.url === 'chrome-error://chromewebdata/' && frame.unreachableUrl === url;

module.exports = { frames, refusedAt };

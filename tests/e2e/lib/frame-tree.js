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

// Runs an expression in a frame of any origin (a page of ours in a frame is driven through
// page.frame() instead): in a world of its own beside the frame's scripts, which shares the
// frame's document, location and history. Resolves to the value; a throw rejects.
async function inFrame(page, frameId, expression) {
  const { executionContextId } = await page.send('Page.createIsolatedWorld', { frameId, worldName: 'velmora-e2e' });
  const { result, exceptionDetails } = await page.send('Runtime.evaluate', {
    expression, contextId: executionContextId, returnByValue: true, awaitPromise: true,
  });
  if (exceptionDetails) throw new Error(exceptionDetails.exception ? exceptionDetails.exception.description : exceptionDetails.text);
  return result.value;
}

module.exports = { frames, refusedAt, inFrame };

'use strict';
// A stored particle page in the running program: the record that shows it, storing a
// page's text so that the wallpaper loads it anew, and what the page's documents (each of
// an opaque origin, out of reach of the wallpaper's own script) wrote into their titles.

const { PARTICLE } = require('./home');

// Stores the page's text as the editor does, then a particle record again: the wallpaper
// and its display load the stored page anew.
async function showParticlePage(wallpaper, html) {
  await wallpaper.evaluate((text) => localStorage.setItem('current_particle_wallpaper_html', text), html);
  await wallpaper.evaluate((r) => window.__VELMORA__.core.invoke('save_config', { newConfig: r }), PARTICLE);
}

// Follows the documents of the wallpaper's page; the function returned lists those whose
// title is JSON, as { origin, href, title } with the title read, read in each document's
// own context over DevTools. Its show(html) shows a stored page as showParticlePage does and
// reads nothing until the documents below the page's top that stood before have ended: the
// engine's renderer can crash on an evaluation in a frame's document while it is torn down.
function titledDocuments(wallpaper) {
  const contexts = new Map();
  let ending = [];
  wallpaper.on('Runtime.executionContextCreated', ({ context }) => {
    if (context.auxData && context.auxData.isDefault) contexts.set(context.id, context);
  });
  wallpaper.on('Runtime.executionContextDestroyed', ({ executionContextId }) => contexts.delete(executionContextId));
  // A frame taken out of the page ends its documents without a word of each.
  wallpaper.on('Page.frameDetached', ({ frameId }) => {
    for (const [id, context] of contexts) if (context.auxData.frameId === frameId) contexts.delete(id);
  });
  const read = async () => {
    if (ending.some((id) => contexts.has(id))) return [];
    const out = [];
    for (const [id, context] of contexts) {
      const r = await wallpaper.send('Runtime.evaluate', {
        expression: '[document.title, location.href]', contextId: id, returnByValue: true,
      }).catch(() => null);
      const [title, href] = (r && r.result && r.result.value) || [];
      if (typeof title === 'string' && title.startsWith('{')) out.push({ origin: context.origin, href, title: JSON.parse(title) });
    }
    return out;
  };
  read.show = async (html) => {
    const { frameTree } = await wallpaper.send('Page.getFrameTree');
    ending = [...contexts.values()].filter((c) => c.auxData.frameId !== frameTree.frame.id).map((c) => c.id);
    await showParticlePage(wallpaper, html);
  };
  return read;
}

module.exports = { PARTICLE, showParticlePage, titledDocuments };

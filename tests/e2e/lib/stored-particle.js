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
// own context over DevTools.
function titledDocuments(wallpaper) {
  const contexts = new Map();
  wallpaper.on('Runtime.executionContextCreated', ({ context }) => {
    if (context.auxData && context.auxData.isDefault) contexts.set(context.id, context);
  });
  wallpaper.on('Runtime.executionContextDestroyed', ({ executionContextId }) => contexts.delete(executionContextId));
  return async () => {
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
}

module.exports = { PARTICLE, showParticlePage, titledDocuments };

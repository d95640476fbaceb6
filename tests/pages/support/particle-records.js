'use strict';
// Saved particle wallpapers as the editor writes them, and reading back what the particle
// list page shows.

function wallpaper(n, overrides = {}) {
  return {
    id: 'wallpaper_' + (1767225600000 + n),
    name: '壁纸 ' + n,
    desc: '描述 ' + n,
    type: 'spark',
    color: '#4ECDC4',
    htmlContent: '<!DOCTYPE html><html><head><title>w' + n + '</title></head><body>w' + n + '</body></html>',
    config: {
      visualStyle: 'spark',
      particleCount: 20000,
      particleSize: 0.25,
      bgColor: '#000000',
      mode: 'sphere',
      customCode: null,
      simTime: 1.5,
      exportSettings: { count: 20000 },
      exportCode: '// code ' + n,
    },
    createdAt: '2026-01-01T00:00:00.000Z',
    ...overrides,
  };
}

function listStorage(list) {
  return { particle_wallpapers: JSON.stringify(list) };
}

// The cards, the empty state and the toast of the list page.
function listView(page) {
  return page.evaluate(() => {
    const shown = (el) => Boolean(el) && getComputedStyle(el).display !== 'none';
    const cards = [...document.querySelectorAll('#grid .card:not(.create-card)')].map((card) => ({
      name: card.querySelector('.card-name').textContent,
      nameElements: card.querySelector('.card-name').children.length,
      desc: card.querySelector('.card-desc').textContent,
      background: card.querySelector('.preview').style.background,
      picture: [...card.querySelectorAll('svg > *')].map((el) => el.tagName + ':' + (el.getAttribute('fill') || el.getAttribute('stroke'))),
    }));
    const toast = document.querySelector('.toast');
    const dialog = document.getElementById('confirmDialog');
    return {
      first: document.querySelector('#grid > .card') ? document.querySelector('#grid > .card').textContent.trim() : null,
      cards,
      empty: shown(document.querySelector('.empty-state')) ? document.querySelector('.empty-state').textContent : null,
      toast: toast && toast.classList.contains('show') ? { text: toast.textContent, kind: toast.className } : null,
      dialog: dialog.classList.contains('show')
        ? { title: document.getElementById('confirmTitle').textContent, text: document.getElementById('confirmText').textContent, ok: document.getElementById('confirmOk').textContent }
        : null,
      overlay: shown(document.getElementById('loadingOverlay')),
      stored: localStorage.getItem('particle_wallpapers'),
    };
  });
}

module.exports = { wallpaper, listStorage, listView };

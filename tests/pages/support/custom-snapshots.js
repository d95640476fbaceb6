'use strict';
// What a user sees of a custom wallpaper, as plain data to compare before and after a round
// trip: in the player every component it draws (place, elements, texts and looks) over the
// canvas; in the editor the title, the canvas, the background settings, and for every
// component its drawing, its property panel and, for a timetable, every day of the course
// dialog. `seenCustomWallpaper` runs in the page (page.evaluate), so the end-to-end tests
// read the real program's pages with it too. It selects each component in the editor in turn
// and opens and cancels the course dialog, which changes nothing that is saved.
function seenCustomWallpaper() {
  const look = (n) => {
    const s = getComputedStyle(n);
    return [s.display, s.color, s.backgroundColor, s.backgroundImage, s.fontSize, s.fontWeight, s.backdropFilter,
      s.borderTopWidth + ' ' + s.borderTopColor, s.boxShadow, s.transform, s.opacity].join(' | ');
  };
  const tree = (n) => {
    if (n.nodeType === Node.TEXT_NODE) return n.textContent;
    if (n.nodeType !== Node.ELEMENT_NODE || n.classList.contains('resize-handle')) return null;
    const kids = [...n.childNodes].map(tree).filter((k) => k !== null && k !== '');
    return { tag: n.tagName.toLowerCase(), cls: n.getAttribute('class') || '', src: n.getAttribute('src') || '', look: look(n), kids };
  };
  const canvas = document.getElementById('canvas');
  const origin = canvas.getBoundingClientRect();
  const rectOf = (box) => {
    const r = box.getBoundingClientRect();
    return [Math.round(r.left - origin.left), Math.round(r.top - origin.top), Math.round(r.width), Math.round(r.height)].join(',');
  };
  const canvasLook = () => {
    const video = document.getElementById('backgroundVideo');
    const indicator = canvas.querySelector('.video-indicator');
    return { look: look(canvas), video: video ? video.getAttribute('src') : null, indicator: indicator ? indicator.textContent : null };
  };

  if (location.pathname.endsWith('/player.html')) {
    const empty = document.getElementById('emptyState');
    return {
      theme: document.documentElement.getAttribute('data-theme'),
      empty: empty.classList.contains('hidden') ? null : empty.textContent.trim(),
      canvas: canvasLook(),
      components: [...canvas.querySelectorAll('.component')].map((box) => ({ id: box.dataset.id, rect: rectOf(box), drawn: tree(box) })),
    };
  }

  const valueOf = (n) => {
    if (n.tagName === 'INPUT' || n.tagName === 'TEXTAREA' || n.tagName === 'SELECT') return n.type === 'checkbox' ? n.checked : n.value;
    return n.textContent;
  };
  const fieldsIn = (root) => [...root.querySelectorAll('label, input, textarea, select, button, .prop-value, .course-empty')].map((n) => n.tagName.toLowerCase() + ': ' + valueOf(n));
  const press = (target, type) => target.dispatchEvent(new MouseEvent(type, { bubbles: true, button: 0 }));
  const components = [...canvas.querySelectorAll('.component')].map((box) => {
    press(box, 'mousedown');
    press(document, 'mouseup');
    const body = document.getElementById('propertyBody');
    const seen = { id: box.id, kind: box.dataset.kind, rect: rectOf(box), drawn: tree(box.querySelector('.component-content')), panel: fieldsIn(body) };
    const courseButton = [...body.querySelectorAll('button')].find((b) => b.textContent === '打开课程设置');
    if (courseButton) {
      courseButton.click();
      seen.courses = {};
      for (const tab of document.querySelectorAll('#dayTabs .day-tab')) {
        tab.click();
        seen.courses[tab.textContent] = fieldsIn(document.getElementById('courseList'));
      }
      document.getElementById('scheduleCancel').click();
    }
    return seen;
  });
  press(canvas, 'mousedown');
  return {
    title: document.getElementById('editorTitle').textContent,
    canvas: canvasLook(),
    settings: fieldsIn(document.querySelector('#settingsPage .settings-section')),
    background: [document.getElementById('bgMediaPreview').textContent, getComputedStyle(document.getElementById('bgMediaPreview')).backgroundImage,
      document.getElementById('bgMediaPath').textContent],
    components,
  };
}

module.exports = { seenCustomWallpaper };

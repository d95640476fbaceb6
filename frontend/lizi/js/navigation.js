// The footer: the name of the current simulation, previous and next through the built-in
// shapes and then the stored formations, and a way to its button in the sidebar.
import { SHAPE_NAMES } from './shapes.js';

export function createNavigation(editor) {
  const { STATE } = editor;
  const nameBtn = document.getElementById('sim-name');
  const sidebar = document.getElementById('sidebar');
  const scroller = document.getElementById('sidebar-scroll');

  function simulations() {
    return [...SHAPE_NAMES, ...Object.keys(STATE.customShapes).map((name) => 'local-' + name)];
  }

  function step(by) {
    const list = simulations();
    const at = Math.max(0, list.indexOf(STATE.activeSimId));
    const id = list[(at + by + list.length) % list.length];
    editor.setShape(id.startsWith('local-') ? id.slice('local-'.length) : id);
  }

  function updateNavFooter(name) {
    nameBtn.textContent = String(name).toUpperCase();
  }

  function reveal() {
    sidebar.classList.remove('collapsed');
    setTimeout(() => {
      const button = scroller.querySelector('[data-sim="' + CSS.escape(String(STATE.activeSimId)) + '"]');
      const section = button && button.closest('section');
      if (!section) return;
      const top = scroller.scrollTop + section.getBoundingClientRect().top - scroller.getBoundingClientRect().top - 20;
      scroller.scrollTo({ top, behavior: 'smooth' });
      section.classList.add('highlight');
      button.classList.add('highlight');
      setTimeout(() => {
        section.classList.remove('highlight');
        button.classList.remove('highlight');
      }, 2000);
    }, 300);
  }

  document.getElementById('nav-prev').addEventListener('click', () => step(-1));
  document.getElementById('nav-next').addEventListener('click', () => step(1));
  nameBtn.addEventListener('click', reveal);

  return { updateNavFooter, next: () => step(1), previous: () => step(-1) };
}

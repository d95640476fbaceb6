// The four faces of the clock, one chosen.
import { byId, store } from './page.js';

const CLOCK_STYLES = [
  { value: 'simple', name: '简约时钟', desc: '简洁的数字显示', preview: '12:30' },
  { value: 'flip', name: '翻页时钟', desc: '复古翻页效果', preview: 'flip' },
  { value: 'digital', name: '数码管时钟', desc: 'LED数码管风格', preview: '12:30:45' },
  { value: 'analog', name: '钟表时钟', desc: '经典指针式表盘', preview: '' },
];

export function renderStyles() {
  const grid = byId('styleGrid');
  for (const style of CLOCK_STYLES) {
    const option = document.createElement('div');
    option.className = 'style-option';
    option.dataset.style = style.value;
    const preview = document.createElement('div');
    preview.className = 'style-preview ' + style.value;
    if (style.value === 'flip') {
      for (const d of ['1', '2', '3', '0']) {
        const span = document.createElement('span');
        span.textContent = d;
        preview.appendChild(span);
      }
    } else {
      preview.textContent = style.preview;
    }
    const name = document.createElement('h4');
    name.textContent = style.name;
    const desc = document.createElement('p');
    desc.textContent = style.desc;
    option.append(preview, name, desc);
    grid.appendChild(option);
  }
}

export function selectClockStyle(style, save = true) {
  document.querySelectorAll('.style-option').forEach((o) => o.classList.toggle('selected', o.dataset.style === style));
  if (save) store('clockStyle', style);
}

export function wireStylePanel() {
  byId('styleGrid').addEventListener('click', (e) => {
    const option = e.target.closest('.style-option');
    if (option) selectClockStyle(option.dataset.style);
  });
}

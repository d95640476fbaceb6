// The colour picker dialog of the settings pages: a saturation-value square over the hue,
// a hue strip, a preview with the hex text, twelve swatches, "取消" and "确定". The dialog
// builds its own elements (styled by color-picker.css) and keeps one set of handlers for
// the page's life. Needs colors.js.
//
//   ColorPicker.create({ swatches, hsv: {h, s, v}, whole, upper }) -> { open, close, isOpen, element }
//     whole: hue, saturation and value are always whole numbers, and valid hex text is
//            rewritten at once as the colour computed back from them;
//     upper: hex text in upper case (also what "确定" hands over).
//   open(colour, onConfirm): shows the dialog on that colour; "确定" calls onConfirm(text)
//     with the hex field's text, unchecked, and closes; cancelling forgets onConfirm.
const ColorPicker = (function () {
  'use strict';

  function el(tag, className, parent) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (parent) parent.appendChild(node);
    return node;
  }

  function create(options) {
    const opts = options || {};
    const whole = Boolean(opts.whole);
    const upper = Boolean(opts.upper);
    const start = opts.hsv || { h: 0, s: 100, v: 100 };
    const state = { h: start.h, s: start.s, v: start.v };
    let onConfirm = null;
    let dragging = null;

    const overlay = el('div', 'cp-overlay', document.body);
    const dialog = el('div', 'cp-dialog', overlay);
    dialog.setAttribute('role', 'dialog');
    const header = el('div', 'cp-header', dialog);
    el('span', 'cp-title', header).textContent = '选择颜色';
    const closeBtn = el('button', 'cp-close', header);
    closeBtn.type = 'button';
    closeBtn.title = '关闭';
    closeBtn.textContent = '×';
    const square = el('div', 'cp-square', dialog);
    el('div', 'cp-square-white', square);
    el('div', 'cp-square-black', square);
    const cursor = el('div', 'cp-cursor', square);
    const strip = el('div', 'cp-hue', dialog);
    const thumb = el('div', 'cp-hue-thumb', strip);
    const row = el('div', 'cp-row', dialog);
    const preview = el('div', 'cp-preview', row);
    const hexInput = el('input', 'cp-hex', row);
    hexInput.type = 'text';
    hexInput.maxLength = 7;
    hexInput.spellcheck = false;
    const swatchBox = el('div', 'cp-swatches', dialog);
    for (const colour of opts.swatches || []) {
      const swatch = el('button', 'cp-swatch', swatchBox);
      swatch.type = 'button';
      swatch.title = colour;
      swatch.dataset.color = colour;
      swatch.style.background = PageColors.safe(colour, 'transparent');
    }
    const actions = el('div', 'cp-actions', dialog);
    const cancelBtn = el('button', 'cp-cancel', actions);
    cancelBtn.type = 'button';
    cancelBtn.textContent = '取消';
    const confirmBtn = el('button', 'cp-confirm', actions);
    confirmBtn.type = 'button';
    confirmBtn.textContent = '确定';

    const current = () => {
      const { r, g, b } = PageColors.hsvToRgb(state.h, state.s, state.v);
      return PageColors.rgbToHex(r, g, b, upper);
    };

    // Thumb, cursor and the square's hue; the preview and the hex text show the given text,
    // else the colour computed from hue, saturation and value.
    function draw(text) {
      const pure = PageColors.hsvToRgb(state.h, 100, 100);
      square.style.backgroundColor = PageColors.rgbToHex(pure.r, pure.g, pure.b);
      thumb.style.left = (state.h / 360) * 100 + '%';
      cursor.style.left = state.s + '%';
      cursor.style.top = 100 - state.v + '%';
      const shown = text === undefined ? current() : text;
      preview.style.background = PageColors.safe(shown, 'transparent');
      hexInput.value = shown;
    }

    function setFromHex(text) {
      const { r, g, b } = PageColors.hexToRgb(text);
      const hsv = PageColors.rgbToHsv(r, g, b);
      state.h = whole ? Math.round(hsv.h) : hsv.h;
      state.s = whole ? Math.round(hsv.s) : hsv.s;
      state.v = whole ? Math.round(hsv.v) : hsv.v;
    }

    const clamp = (x, lo, hi) => Math.min(hi, Math.max(lo, x));

    function follow(event) {
      if (dragging === strip) {
        const box = strip.getBoundingClientRect();
        state.h = Math.round((360 * clamp(event.clientX - box.left, 0, box.width)) / box.width);
      } else if (dragging === square) {
        const box = square.getBoundingClientRect();
        state.s = (100 * clamp(event.clientX - box.left, 0, box.width)) / box.width;
        state.v = 100 - (100 * clamp(event.clientY - box.top, 0, box.height)) / box.height;
        if (whole) {
          state.s = Math.round(state.s);
          state.v = Math.round(state.v);
        }
      } else {
        return;
      }
      draw();
    }

    for (const area of [strip, square]) {
      area.addEventListener('mousedown', (event) => {
        event.preventDefault();
        dragging = area;
        follow(event);
      });
    }
    document.addEventListener('mousemove', follow);
    document.addEventListener('mouseup', () => {
      dragging = null;
    });
    swatchBox.addEventListener('click', (event) => {
      const swatch = event.target.closest('.cp-swatch');
      if (!swatch) return;
      setFromHex(swatch.dataset.color);
      draw(whole ? undefined : swatch.dataset.color);
    });
    hexInput.addEventListener('input', () => {
      const text = hexInput.value;
      if (!PageColors.isColor(text)) return;
      setFromHex(text);
      draw(whole ? undefined : text);
    });

    function close() {
      overlay.classList.remove('open');
      onConfirm = null;
      dragging = null;
    }

    function open(colour, handler) {
      setFromHex(colour);
      draw();
      onConfirm = handler;
      overlay.classList.add('open');
    }

    closeBtn.addEventListener('click', close);
    cancelBtn.addEventListener('click', close);
    confirmBtn.addEventListener('click', () => {
      const handler = onConfirm;
      const text = upper ? hexInput.value.toUpperCase() : hexInput.value;
      close();
      if (handler) handler(text);
    });
    draw();

    return Object.freeze({ open, close, isOpen: () => overlay.classList.contains('open'), element: overlay });
  }

  return Object.freeze({ create });
})();

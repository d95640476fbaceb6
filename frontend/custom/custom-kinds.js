// What the editor and the player draw alike for the component kinds of a custom wallpaper:
// the common look (background colour, frosted glass), the clock and countdown texts, the
// audio bars, the weekday of a timetable, the address of a local media file and how it is
// shown, and the keys both pages swallow. Colours reach styles only as single style values;
// texts go in as text. Needs fit-text.js.
const CustomKinds = (function () {
  'use strict';

  const DAY_KEYS = ['sun', 'mon', 'tue', 'wed', 'thu', 'fri', 'sat'];
  const DAY_LABELS = ['周日', '周一', '周二', '周三', '周四', '周五', '周六'];

  function el(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = String(text);
    return node;
  }

  const two = (n) => String(n).padStart(2, '0');

  // "#RRGGBB" at an opacity, as rgba(); anything else as transparent.
  function hexToRgba(hex, alpha) {
    if (!/^#[0-9a-fA-F]{6}$/.test(String(hex))) return 'rgba(0, 0, 0, 0)';
    const v = parseInt(hex.slice(1), 16);
    return `rgba(${(v >> 16) & 255}, ${(v >> 8) & 255}, ${v & 255}, ${alpha})`;
  }

  // The frosted glass look, or the plain background colour.
  function applyLook(node, bgColor, glass) {
    const colour = bgColor && bgColor !== 'transparent' ? bgColor : null;
    if (glass) {
      node.style.background = colour ? hexToRgba(colour, 0.3) : 'rgba(255, 255, 255, 0.1)';
      node.style.backdropFilter = 'blur(10px)';
      node.style.webkitBackdropFilter = 'blur(10px)';
      node.style.border = '1px solid rgba(255, 255, 255, 0.2)';
      node.style.boxShadow = '0 4px 30px rgba(0, 0, 0, 0.1)';
    } else {
      node.style.background = colour || 'transparent';
      node.style.backdropFilter = 'none';
      node.style.webkitBackdropFilter = 'none';
      node.style.border = 'none';
      node.style.boxShadow = 'none';
    }
  }

  function clockText(date) {
    return two(date.getHours()) + ':' + two(date.getMinutes()) + ':' + two(date.getSeconds());
  }

  // The remaining time: "DD:HH:MM:SS" with days (days take as many digits as they need),
  // else total hours (two digits at least) ":MM:SS"; zeros once the target has passed.
  function countdownText(remainingMs, showDays) {
    if (!(remainingMs > 0)) return showDays ? '00:00:00:00' : '00:00:00';
    const totalSeconds = Math.floor(remainingMs / 1000);
    const seconds = two(totalSeconds % 60);
    const minutes = two(Math.floor(totalSeconds / 60) % 60);
    if (showDays) {
      const days = Math.floor(remainingMs / 86400000);
      const hours = two(Math.floor(totalSeconds / 3600) % 24);
      return two(days) + ':' + hours + ':' + minutes + ':' + seconds;
    }
    return two(Math.floor(remainingMs / 3600000)) + ':' + minutes + ':' + seconds;
  }

  // The monospaced face of clock and countdown values, at the chosen size where the box
  // holds it (keepFitted).
  function valueLine(text, fontSize, fontColor, className) {
    const node = el('div', className, text);
    node.style.fontFamily = '"Courier New", monospace';
    node.style.fontWeight = '300';
    node.style.letterSpacing = '2px';
    node.style.whiteSpace = 'nowrap';
    node.style.textShadow = '0 2px 10px rgba(0, 0, 0, 0.3)';
    node.dataset.size = String(Number(fontSize));
    node.style.fontSize = Number(fontSize) + 'px';
    node.style.color = fontColor;
    return node;
  }

  // A value line takes the chosen size, or less where its box (less the label beside it)
  // cannot hold the line at that size. The label is never drawn larger than the line: where
  // the line comes out smaller than the label's own size, the label takes the line's size and
  // the line is fitted again into the room that leaves.
  function fitValue(node) {
    const box = node.parentElement;
    if (!box) return;
    const inner = FitText.innerSize(box);
    const labels = [...box.children].filter((child) => child !== node);
    const fit = () => {
      let others = 0;
      for (const label of labels) {
        const style = getComputedStyle(label);
        others += label.offsetHeight + parseFloat(style.marginTop) + parseFloat(style.marginBottom);
      }
      // A box with no size yet fits by width only; one the labels fill leaves the line a pixel.
      return FitText.shrink(node, Number(node.dataset.size), inner.width, inner.height > 0 ? Math.max(1, inner.height - others) : 0);
    };
    for (const label of labels) label.style.fontSize = '';
    const size = fit();
    const lowered = labels.filter((label) => parseFloat(getComputedStyle(label).fontSize) > size);
    if (lowered.length === 0) return;
    for (const label of lowered) label.style.fontSize = size + 'px';
    fit();
  }

  // Fits the line again whenever its box is resized or its text grows or shrinks (a text
  // that changes its length changes the line's own size), or a label beside it does.
  function keepFitted(node) {
    const box = node.parentElement;
    FitText.refitOnResize(node, [node, box, ...(box ? box.children : [])], () => fitValue(node));
  }

  function sizeValue(node, fontSize) {
    node.dataset.size = String(Number(fontSize));
    fitValue(node);
  }

  // Bars side by side along the bottom, each at the given height in percent.
  function audioBars(container, count, colour, heightOf) {
    container.textContent = '';
    const bars = [];
    for (let i = 0; i < count; i++) {
      const bar = el('div', 'audio-bar');
      bar.style.background = colour;
      bar.style.height = heightOf(i) + '%';
      container.appendChild(bar);
      bars.push(bar);
    }
    return bars;
  }

  function today(date) {
    const d = (date || new Date()).getDay();
    return { key: DAY_KEYS[d], label: DAY_LABELS[d] };
  }

  // Minutes since midnight of a "HH:MM" text (the leading time of a row text), or null.
  function minutesOf(time) {
    const m = /^(\d{1,2}):(\d{2})/.exec(String(time || ''));
    return m ? Number(m[1]) * 60 + Number(m[2]) : null;
  }

  function rowTime(start, end) {
    return end ? start + '-' + end : start;
  }

  // The address of a local media path: the program's file-path conversion on the desktop,
  // a file address in a browser.
  function mediaAddress(path) {
    if (VelmoraPage.isDesktop) return VelmoraPage.convertFileSrc(path);
    return 'file:///' + String(path).replace(/\\/g, '/');
  }

  // The sign of a media component without its picture, and a text under it.
  function mediaPlaceholder(content, text) {
    content.textContent = '';
    const holder = el('div', 'media-placeholder');
    holder.append(pictureIcon(), el('span', '', text));
    content.appendChild(holder);
  }

  // A picture, or a silent video playing in a loop, put into a component's content and
  // never dragged; onError when it does not load.
  function playMedia(content, kind, address, onError) {
    const node = document.createElement(kind === 'video' ? 'video' : 'img');
    if (kind === 'video') {
      node.autoplay = true;
      node.loop = true;
      node.muted = true;
      node.playsInline = true;
    }
    node.draggable = false;
    node.addEventListener('error', onError);
    node.src = address;
    content.appendChild(node);
    if (node.play) node.play().catch(() => {});
    return node;
  }

  // A line icon on a 24 x 24 view box from one path's data.
  function lineIcon(d, size, strokeWidth) {
    const ns = 'http://www.w3.org/2000/svg';
    const svg = document.createElementNS(ns, 'svg');
    for (const [k, v] of [['width', size], ['height', size], ['viewBox', '0 0 24 24'], ['fill', 'none'], ['stroke', 'currentColor'], ['stroke-width', strokeWidth]]) {
      svg.setAttribute(k, String(v));
    }
    const path = document.createElementNS(ns, 'path');
    path.setAttribute('d', d);
    svg.appendChild(path);
    return svg;
  }

  // The picture sign of an empty media component.
  function pictureIcon() {
    return lineIcon('M3 3h18v18H3z M8.5 10a1.5 1.5 0 1 0 0-3 1.5 1.5 0 0 0 0 3z M21 15l-5-5L5 21', 32, 1.5);
  }

  // A url() value for a style property: quoted, with the characters that could end it escaped.
  function cssUrl(address) {
    return 'url("' + String(address).replace(/["\\\n\r\f]/g, (c) => '\\' + c.charCodeAt(0).toString(16) + ' ') + '")';
  }

  // The context menu and the developer-tool keys are not the wallpaper's.
  function swallowDeveloperKeys() {
    document.addEventListener('contextmenu', (e) => e.preventDefault());
    document.addEventListener('keydown', (e) => {
      const mod = e.ctrlKey || e.metaKey;
      const key = e.key.toUpperCase();
      if (e.key === 'F12' || (mod && e.shiftKey && (key === 'I' || key === 'J')) || (mod && key === 'U')) {
        e.preventDefault();
        e.stopPropagation();
      }
    });
  }

  return Object.freeze({
    DAY_LABELS, el, two, hexToRgba, applyLook, clockText, countdownText, valueLine, keepFitted, sizeValue, audioBars,
    today, minutesOf, rowTime, mediaAddress, mediaPlaceholder, playMedia, lineIcon, pictureIcon, cssUrl, swallowDeveloperKeys,
  });
})();

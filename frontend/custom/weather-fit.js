// Keeps every part of a weather component whole inside its box: each text and icon with a
// height, inside the box and its own column, clear of every other part. The main icon may
// draw smaller, down to a third of its size; where the box is too small even so, parts are
// dropped, the least important first, and then each dropped part that fits again comes
// back, the most important first. Only the temperature is never dropped: where it alone
// does not fit, its size comes down.
/* global FitText */
const WeatherFit = (function () {
  'use strict';
  const PARTS = '.weather-icon, .weather-temp, .weather-desc, .weather-location, .weather-failed, .weather-reason, ' +
    '.forecast-heading, .forecast-label, .forecast-text, .forecast-range, .weather-stamp';
  const COLUMNS = '.weather-main, .forecast';
  const ICON_LEAST = 1 / 3;
  const SLACK = 0.5;

  const shown = (node) => node.isConnected && node.getClientRects().length > 0;

  function within(r, box) {
    return r.left >= box.left - SLACK && r.top >= box.top - SLACK && r.right <= box.right + SLACK && r.bottom <= box.bottom + SLACK;
  }

  function overlap(a, b) {
    return Math.min(a.right, b.right) - Math.max(a.left, b.left) > SLACK && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > SLACK;
  }

  function innerBox(widget) {
    const r = widget.getBoundingClientRect();
    const s = getComputedStyle(widget);
    const side = (name) => parseFloat(s['padding' + name]) + parseFloat(s['border' + name + 'Width']);
    return { left: r.left + side('Left'), top: r.top + side('Top'), right: r.right - side('Right'), bottom: r.bottom - side('Bottom') };
  }

  // True when every part shown is whole: a height and a width, its text inside its own box
  // (a long place name runs past a column that holds its box), inside the box (the time
  // stamp stands in the box's margin, inside its edge) and its column, over no other part,
  // and the main icon no smaller than its least size.
  function fits(widget) {
    const inner = innerBox(widget);
    const outer = widget.getBoundingClientRect();
    const parts = [...widget.querySelectorAll(PARTS)].filter(shown);
    const boxes = parts.map((n) => n.getBoundingClientRect());
    for (let i = 0; i < parts.length; i++) {
      const node = parts[i];
      const r = boxes[i];
      if (!(r.width > 0 && r.height > 0)) return false;
      if (!(node instanceof SVGElement) && node.scrollWidth > node.clientWidth + SLACK) return false;
      if (!within(r, node.classList.contains('weather-stamp') ? outer : inner)) return false;
      const column = node.parentElement.closest(COLUMNS);
      if (column && widget.contains(column) && !within(r, column.getBoundingClientRect())) return false;
      const least = Number(node.dataset.size) * ICON_LEAST;
      if (node.classList.contains('weather-icon-main') && Math.min(r.width, r.height) < least - SLACK) return false;
      for (let j = 0; j < i; j++) if (overlap(r, boxes[j])) return false;
    }
    return true;
  }

  // parts: lists of nodes that go together, the least important first; hide/show: what
  // else changes with a part (the time stamp's room at the bottom of the box).
  function fit(widget, parts, temperature) {
    if (!shown(widget) || widget.clientWidth === 0) return;
    const setShown = (part, on) => {
      for (const node of part.nodes) node.style.display = on ? '' : 'none';
      if (part.toggle) part.toggle(on);
    };
    const dropped = [];
    for (const part of parts) {
      if (fits(widget)) break;
      setShown(part, false);
      dropped.push(part);
    }
    for (const part of [...dropped].reverse()) {
      setShown(part, true);
      if (fits(widget)) dropped.splice(dropped.indexOf(part), 1);
      else setShown(part, false);
    }
    for (const part of dropped) for (const node of part.nodes) node.remove();
    if (temperature && !fits(widget)) {
      const inner = innerBox(widget);
      FitText.shrink(temperature, parseFloat(getComputedStyle(temperature).fontSize), inner.right - inner.left, inner.bottom - inner.top);
    }
  }

  return Object.freeze({ fit, fits });
})();

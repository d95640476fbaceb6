// Keeps the countdown wallpaper whole in its window at every setting: the four numbers
// share one size, the row is no wider than its room, and a custom layout's row and date
// line stand together inside the window, below the title. Every fit only lowers a size:
// what the user's font size and scale give is kept wherever it fits.
const CountdownFit = (function () {
  'use strict';
  // The largest number, the widest row (on windows 1200 px wide or more), in CSS px
  // before the row's own scaling.
  const NUMBER_CAP = 180;
  const ROW_CAP = 1200;
  const ROW_CAP_FROM = 1200;
  // The share of the window kept clear of each edge.
  const EDGE = 0.02;
  // The least room between the date line and the numbers, as a share of the window's height.
  const DATE_CLEAR = 0.015;
  // Where the right-hand positions put the row: 8 % from the right edge, at 0.6 of its size.
  const RIGHT_MARGIN = 0.08;
  const RIGHT_SCALE = 0.6;

  const numbersOf = (units) => Array.from(units.querySelectorAll('.number'));
  const setFactor = (units, name, value) => units.style.setProperty(name, String(value));

  // Lowers the factor until measure() is within room: each estimate is measured again,
  // since rounding and the parts that do not follow the factor keep it from being exact.
  function lower(units, name, start, measure, room) {
    let factor = start;
    setFactor(units, name, factor);
    for (let step = 0; step < 6; step++) {
      const size = measure();
      if (!(size > room) || factor <= 0.01) break;
      factor = Math.max(0.01, factor * (room / size) * (step > 0 ? 0.99 : 1));
      setFactor(units, name, factor);
    }
    return factor;
  }

  // The numbers' share of their size: no larger than the cap, and small enough that the
  // widest of them (the days, three digits or more) stays inside its unit, clear of the
  // separators.
  function fitNumbers(units) {
    setFactor(units, '--k', 1);
    setFactor(units, '--fit', 1);
    const numbers = numbersOf(units);
    const size = parseFloat(getComputedStyle(numbers[0]).fontSize);
    const unitWidth = parseFloat(getComputedStyle(numbers[0].parentElement).maxWidth) || Infinity;
    const widest = () => Math.max(...numbers.map((n) => n.scrollWidth));
    return lower(units, '--fit', size > NUMBER_CAP ? NUMBER_CAP / size : 1, widest, unitWidth);
  }

  // The whole row's share of its size (numbers, labels, separators and the space between
  // them alike): the row no wider than `room` and no taller than `height`, in CSS px
  // before its own scaling.
  function fitRow(units, room, height = Infinity) {
    const cap = innerWidth >= ROW_CAP_FROM ? Math.min(room, ROW_CAP) : room;
    const k = lower(units, '--k', 1, () => units.scrollWidth, cap);
    return lower(units, '--k', k, () => units.scrollHeight, height);
  }

  // The row of a fixed position: as wide as the window allows, clear of its edges (the
  // right-hand positions within their margin, at their smaller size).
  function fitPosition(units, position) {
    fitNumbers(units);
    const right = position === 'right' || position === 'right-top';
    const room = right ? (innerWidth * (1 - RIGHT_MARGIN - EDGE)) / RIGHT_SCALE : innerWidth * (1 - 2 * EDGE);
    fitRow(units, room);
  }

  // The span [lo, hi] of a block whose anchor stands `before` after its start and `after`
  // before its end: the anchor as near `at` as the span allows, or the block centred in it
  // when it is larger.
  function within(at, before, after, lo, hi) {
    if (hi - lo <= before + after) return lo + before + (hi - lo - before - after) / 2;
    return Math.min(Math.max(at, lo + before), hi - after);
  }

  // Lays out the custom layout: the row scaled by s with its centre at (posX %, posY %),
  // the date line above it, 160 px x s higher and moved down by the date offset, never
  // down onto the numbers. Row and date line move inwards together, centred on one line,
  // until both are inside the window and below the title.
  function placeCustom(units, date, title, layout) {
    const s = layout.scale / 100;
    const w = innerWidth;
    const h = innerHeight;
    const top = Math.max(EDGE * h, title.getBoundingClientRect().bottom);
    const bottom = h * (1 - EDGE);
    const clear = DATE_CLEAR * h;
    fitNumbers(units);
    const dateBox = date.getBoundingClientRect();
    const raise = 160 * s - layout.dateOffset;
    // The tallest row (on screen) that leaves the date line room above it.
    const tallest = Math.min(bottom - top - clear - dateBox.height, 2 * (bottom - top - raise - dateBox.height / 2));
    fitRow(units, (w * (1 - 2 * EDGE)) / s, Math.max(tallest, 1) / s);
    const row = units.getBoundingClientRect();
    const lift = Math.max(raise, row.height / 2 + clear + dateBox.height / 2);
    const x = within((layout.posX / 100) * w, Math.max(row.width, dateBox.width) / 2, Math.max(row.width, dateBox.width) / 2, EDGE * w, w * (1 - EDGE));
    const y = within((layout.posY / 100) * h, Math.max(lift + dateBox.height / 2, row.height / 2), row.height / 2, top, bottom);
    units.style.left = x + 'px';
    units.style.top = y + 'px';
    date.style.left = x + 'px';
    date.style.top = y - lift + 'px';
  }

  return Object.freeze({ fitPosition, placeCustom });
})();

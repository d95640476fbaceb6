// Keeps a timetable legible in whatever box it has: its texts at their own sizes, each on
// one line, and at least its first course whole in sight. Where the box is too small for
// the full look, the timetable takes the first of these that holds it: less room around
// the texts, the time beside the course's name, and then fewer parts, the least important
// first: the weekday, the header, the course times. A long title or name ends in an
// ellipsis; a word of two or three characters ("课程表", "周四") is shown whole or not at all.
// The list ends below its last whole course: the courses after it are scrolled to, never
// shown cut in half. Needs fit-text.js.
/* global FitText */
const ScheduleFit = (function () {
  'use strict';
  const STEPS = [
    [],
    ['snug'],
    ['snug', 'inline'],
    ['tight', 'inline'],
    ['tight', 'inline', 'no-weekday'],
    ['tight', 'no-header'],
    ['tight', 'inline', 'no-header'],
    ['tight', 'inline', 'no-header', 'no-time'],
  ];
  const LOOKS = [...new Set(STEPS.flat())];
  const SLACK = 0.5;
  // What a long text shows at least before its ellipsis, in characters of its size.
  const LEAST_SHOWN = 3;

  const shown = (node) => node && node.getClientRects().length > 0;

  const whole = (node) => node.scrollWidth <= node.clientWidth + SLACK;

  // Whole, or a long text that shows its first few characters before the ellipsis.
  function legible(node) {
    if (whole(node)) return true;
    const size = parseFloat(getComputedStyle(node).fontSize);
    return node.textContent.length > LEAST_SHOWN && node.clientWidth >= LEAST_SHOWN * size - SLACK;
  }

  // Every text of the header legible, the first row's texts whole (or, where no look holds
  // them whole, legible), and the first row whole inside what the list shows (the rows
  // after it scroll).
  function fits(content, rowText) {
    const list = content.querySelector('.schedule-list');
    const row = list.querySelector('.schedule-row');
    const shownIn = (node, selector) => (node ? [...node.querySelectorAll(selector)].filter(shown) : []);
    if (!shownIn(content, '.schedule-header > *').every(legible)) return false;
    if (!shownIn(row, '.course-time, .course-name').every(rowText)) return false;
    if (!row) return true;
    const r = row.getBoundingClientRect();
    const l = list.getBoundingClientRect();
    return r.left >= l.left - SLACK && r.top >= l.top - SLACK &&
      r.right <= l.left + list.clientWidth + SLACK && r.bottom <= l.top + list.clientHeight + SLACK;
  }

  function endAtWholeRow(list) {
    const top = list.getBoundingClientRect().top - list.scrollTop;
    const visible = list.clientHeight;
    let lastBottom = null;
    for (const row of list.querySelectorAll('.schedule-row')) {
      const bottom = row.getBoundingClientRect().bottom - top;
      if (bottom > visible + SLACK) {
        // No more of the list's own room below it than the gap before the next course, less
        // a pixel: the list's height is drawn in whole pixels, and a course under way is
        // drawn a little larger than its place.
        const style = getComputedStyle(list);
        const room = Math.min(parseFloat(style.paddingBottom), parseFloat(style.rowGap) || 0);
        if (lastBottom !== null) list.style.maxHeight = Math.floor(lastBottom + Math.max(0, room - 1)) + 'px';
        return;
      }
      lastBottom = bottom;
    }
  }

  function fit(content) {
    if (!content.isConnected || content.clientWidth === 0) return;
    const list = content.querySelector('.schedule-list');
    list.style.maxHeight = '';
    const take = (step) => {
      for (const look of LOOKS) content.classList.toggle(look, step.includes(look));
    };
    // The first look that holds the first course's texts whole, else the first that holds
    // them legible, else the one with the fewest parts.
    const holds = (rowText) => STEPS.some((step) => {
      take(step);
      return fits(content, rowText);
    });
    if (!holds(whole) && !holds(legible)) take(STEPS[STEPS.length - 1]);
    endAtWholeRow(list);
  }

  // Fits the timetable now and whenever its box is resized.
  function keepFitted(content) {
    FitText.refitOnResize(content, [content], () => fit(content));
  }

  return Object.freeze({ fit, keepFitted });
})();


'use strict';
// What a page's layout looks like, measured inside the page (a page test's Chromium or the
// program's engine over DevTools alike): the boxes of the parts of a countdown wallpaper, of
// a clock's faces, of weather components and of timetables, each with the faults found in
// them. A fault is a text or icon
// without a height, outside its box or the window, over another part, or (for the
// countdown) a date line across the numbers or off the row's centre.

// In the page: the countdown display's boxes and faults.
function countdownBoxes() {
  const rect = (n) => {
    const r = n.getBoundingClientRect();
    return [r.left, r.top, r.right, r.bottom].map((v) => Math.round(v * 10) / 10);
  };
  const faults = [];
  const inWindow = (name, b) => {
    if (!(b[2] - b[0] > 0 && b[3] - b[1] > 0)) faults.push(name + ' has no size');
    if (b[0] < -0.5 || b[1] < -0.5 || b[2] > innerWidth + 0.5 || b[3] > innerHeight + 0.5) faults.push(name + ' outside the window');
  };
  const units = document.getElementById('units');
  const numbers = [...units.querySelectorAll('.number')];
  const seps = [...units.querySelectorAll('.sep')];
  const parts = [...units.children];
  const partBoxes = parts.map(rect);
  const row = [Math.min(...partBoxes.map((b) => b[0])), Math.min(...partBoxes.map((b) => b[1])), Math.max(...partBoxes.map((b) => b[2])), Math.max(...partBoxes.map((b) => b[3]))];
  const date = rect(document.getElementById('dateLine'));
  const numberBoxes = numbers.map(rect);
  inWindow('the row', row);
  inWindow('the date line', date);
  numbers.forEach((n, i) => {
    inWindow('number ' + i, numberBoxes[i]);
    if (n.scrollWidth > n.parentElement.clientWidth + 0.5) faults.push('number ' + i + ' wider than its unit');
    n.parentElement.querySelectorAll('.label').forEach((l) => inWindow('label ' + i, rect(l)));
  });
  seps.forEach((s, i) => {
    const b = rect(s);
    inWindow('separator ' + i, b);
    if (numberBoxes[i][2] > b[0] + 0.5 || b[2] > numberBoxes[i + 1][0] + 0.5) faults.push('separator ' + i + ' over a number');
  });
  // The separators and the labels keep to the numbers' size by the factor that fits the
  // numbers: their share of the numbers' size is the one their own sizes give unfitted.
  const sizeOf = (n) => parseFloat(getComputedStyle(n).fontSize);
  const unfitted = (variable) => {
    const probe = units.appendChild(document.createElement('span'));
    probe.style.fontSize = `calc(var(${variable}) * var(--f))`;
    const size = sizeOf(probe);
    probe.remove();
    return size;
  };
  const numberSize = sizeOf(numbers[0]);
  for (const [name, nodes, variable] of [['separator', seps, '--sep-size'], ['label', [...units.querySelectorAll('.label')], '--label-size']]) {
    const share = unfitted(variable) / unfitted('--number-size');
    nodes.forEach((n, i) => {
      const drawn = sizeOf(n) / numberSize;
      if (Math.abs(drawn - share) > 0.01 * share) faults.push(`${name} ${i} at ${drawn.toFixed(3)} of the numbers' size, not ${share.toFixed(3)}`);
    });
  }
  const top = Math.min(...numberBoxes.map((b) => b[1]));
  const bottom = Math.max(...numberBoxes.map((b) => b[3]));
  if (date[3] > top + 0.5 && date[1] < bottom - 0.5) faults.push('the date line across the numbers');
  const custom = document.body.classList.contains('pos-custom');
  if (custom && Math.abs((date[0] + date[2]) / 2 - (row[0] + row[2]) / 2) > 1) faults.push('the date line off the row\'s centre');
  const title = rect(document.getElementById('title'));
  if (custom && date[1] < title[3] - 0.5) faults.push('the date line over the title');
  return {
    window: [innerWidth, innerHeight],
    days: numbers[0].textContent,
    numberSize,
    // Whether the numbers were drawn below their set size to fit (the fit factors below 1).
    lowered: ['--fit', '--k'].some((f) => parseFloat(units.style.getPropertyValue(f)) < 1),
    row,
    date,
    daysBox: numberBoxes[0],
    faults,
  };
}

// In the page: every weather widget inside the boxes that `selector` finds, with its
// layout, the parts it shows and its faults.
function weatherBoxes(selector) {
  const PARTS = '.weather-icon, .weather-temp, .weather-desc, .weather-location, .weather-failed, .weather-reason, ' +
    '.forecast-heading, .forecast-label, .forecast-text, .forecast-range, .weather-stamp';
  const rect = (n) => {
    const r = n.getBoundingClientRect();
    return [r.left, r.top, r.right, r.bottom].map((v) => Math.round(v * 10) / 10);
  };
  const over = (a, b) => Math.min(a[2], b[2]) - Math.max(a[0], b[0]) > 0.5 && Math.min(a[3], b[3]) - Math.max(a[1], b[1]) > 0.5;
  const inside = (a, b) => a[0] >= b[0] - 0.5 && a[1] >= b[1] - 0.5 && a[2] <= b[2] + 0.5 && a[3] <= b[3] + 0.5;
  return [...document.querySelectorAll(selector)].map((box) => {
    const widget = box.querySelector('.weather-widget');
    const outer = rect(box);
    const nodes = [...widget.querySelectorAll(PARTS)].filter((n) => n.getClientRects().length > 0);
    const parts = nodes.map((n) => ({ part: n.getAttribute('class').split(' ')[0], text: n.textContent, box: rect(n) }));
    const faults = [];
    parts.forEach((p, i) => {
      const name = p.part + (p.text ? ' "' + p.text + '"' : '');
      if (!(p.box[2] - p.box[0] > 0 && p.box[3] - p.box[1] > 0)) faults.push(name + ' has no size');
      if (!inside(p.box, outer)) faults.push(name + ' outside its box');
      if (!inside(p.box, [0, 0, innerWidth, innerHeight])) faults.push(name + ' outside the window');
      if (nodes[i].scrollWidth > nodes[i].clientWidth + 0.5 && nodes[i].tagName !== 'svg') faults.push(name + ' cut');
      for (let j = 0; j < i; j++) if (over(p.box, parts[j].box)) faults.push(name + ' over ' + parts[j].part);
    });
    return { size: [Math.round(outer[2] - outer[0]), Math.round(outer[3] - outer[1])], layout: widget.className, box: outer, parts, faults };
  });
}

// In the page: whether a text keeps the size it was set to where its box holds it at that
// size, and is drawn smaller but whole where the box does not: what holds with any font.
// args: [the text's selector, the selector of its box (an ancestor), the set size in px].
function keepsSetSize([selector, boxSelector, setSize]) {
  const node = document.querySelector(selector);
  const box = node.closest(boxSelector).getBoundingClientRect();
  const whole = () => {
    const r = node.getBoundingClientRect();
    return node.scrollWidth <= node.offsetWidth + 0.5 && r.left >= box.left - 0.5 && r.right <= box.right + 0.5 && r.top >= box.top - 0.5 && r.bottom <= box.bottom + 0.5;
  };
  const size = parseFloat(getComputedStyle(node).fontSize);
  const drawnWhole = whole();
  const drawnAt = node.style.fontSize;
  node.style.fontSize = setSize + 'px';
  const holdsSetSize = whole();
  node.style.fontSize = drawnAt;
  return { size, whole: drawnWhole, holdsSetSize, keeps: drawnWhole && (holdsSetSize ? Math.abs(size - setSize) < 0.01 : size < setSize) };
}

// In the page: the clock display's face, whichever style or timer is shown, and its date
// line, with their faults: a digit, dot, label or number without a size, outside the window
// or over another part; the face off the window's centre; the date line over the face.
function clockBoxes() {
  const PARTS = {
    simpleClock: '#simpleHM, #simpleSec',
    flipArea: '#flipClock ul, #flipClock .flip-clock-dot',
    digitalClock: '.digit, .digit-dots span, .digit-label',
    analogClock: '#analogClock, #analogClock .number',
    timer: '#timerFields input, #timerFields label, #timerMain, #timerHundredths',
  };
  const rect = (n) => {
    const r = n.getBoundingClientRect();
    return [r.left, r.top, r.right, r.bottom].map((v) => Math.round(v * 10) / 10);
  };
  const over = (a, b) => Math.min(a[2], b[2]) - Math.max(a[0], b[0]) > 0.5 && Math.min(a[3], b[3]) - Math.max(a[1], b[1]) > 0.5;
  const inside = (a, b) => a[0] >= b[0] - 0.5 && a[1] >= b[1] - 0.5 && a[2] <= b[2] + 0.5 && a[3] <= b[3] + 0.5;
  const screen = [0, 0, innerWidth, innerHeight];
  const faceId = Object.keys(PARTS).find((id) => !document.getElementById(id).classList.contains('hidden'));
  const nodes = [...document.querySelectorAll(PARTS[faceId])].filter((n) => n.getClientRects().length > 0);
  // Named by id, or by class and place among the parts ("flip 0", the first card).
  const parts = nodes.map((n, i) => ({
    node: n,
    name: n.id ? '#' + n.id : (n.classList[0] || n.tagName.toLowerCase()) + ' ' + nodes.slice(0, i).filter((m) => m.classList[0] === n.classList[0]).length,
    box: rect(n),
  }));
  const faults = [];
  parts.forEach((p, i) => {
    if (!(p.box[2] - p.box[0] > 0 && p.box[3] - p.box[1] > 0)) faults.push(p.name + ' has no size');
    if (!inside(p.box, screen)) faults.push(p.name + ' outside the window: ' + p.box.join(', '));
    for (let j = 0; j < i; j++) {
      const q = parts[j];
      // The dial holds its numbers, a field's label its field.
      if (p.node.contains(q.node) || q.node.contains(p.node)) continue;
      if (over(p.box, q.box)) faults.push(p.name + ' over ' + q.name);
    }
  });
  const boxes = parts.map((p) => p.box);
  const face = [Math.min(...boxes.map((b) => b[0])), Math.min(...boxes.map((b) => b[1])), Math.max(...boxes.map((b) => b[2])), Math.max(...boxes.map((b) => b[3]))];
  if (Math.abs((face[0] + face[2]) / 2 - innerWidth / 2) > 1) faults.push('the face off the window\'s centre: ' + face.join(', '));
  const date = document.getElementById('dateLine');
  if (!date.classList.contains('hidden')) {
    const d = rect(date);
    if (!inside(d, screen)) faults.push('the date line outside the window');
    if (d[3] > face[1] + 0.5) faults.push('the date line over the face');
  }
  const card = document.querySelector('#flipArea:not(.hidden) #flipClock ul');
  return { window: [innerWidth, innerHeight], face: faceId, box: face, cardWidth: card ? Math.round(card.getBoundingClientRect().width * 10) / 10 : null, faults };
}

// In the page: every timetable inside the boxes that `selector` finds, with the texts it
// shows (those of the header and of the courses in sight), the looks it took, and its
// faults: a text on two lines, cut, smaller than 12 px, outside the box or over another
// text; a course cut by the list's edge; no course in sight at all.
function scheduleBoxes(selector) {
  const rect = (n) => {
    const r = n.getBoundingClientRect();
    return [r.left, r.top, r.right, r.bottom].map((v) => Math.round(v * 10) / 10);
  };
  const over = (a, b) => Math.min(a[2], b[2]) - Math.max(a[0], b[0]) > 0.5 && Math.min(a[3], b[3]) - Math.max(a[1], b[1]) > 0.5;
  const inside = (a, b) => a[0] >= b[0] - 0.5 && a[1] >= b[1] - 0.5 && a[2] <= b[2] + 0.5 && a[3] <= b[3] + 0.5;
  const lines = (n) => {
    const range = document.createRange();
    range.selectNodeContents(n);
    return new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
  };
  return [...document.querySelectorAll(selector)].map((box) => {
    const content = box.querySelector('.schedule');
    const outer = rect(box);
    const list = content.querySelector('.schedule-list');
    const l = rect(list);
    const visible = [l[0], l[1], l[0] + list.clientWidth, l[1] + list.clientHeight];
    const faults = [];
    const rows = [...list.querySelectorAll('.schedule-row')].filter((r) => r.getClientRects().length > 0);
    const inSight = rows.filter((r) => over(rect(r), visible));
    inSight.forEach((r, i) => {
      if (!inside(rect(r), visible)) faults.push('course ' + i + ' cut by the list\'s edge');
    });
    if (inSight.length === 0) faults.push('no course in sight');
    const nodes = [...content.querySelectorAll('.schedule-header > *'), ...inSight.flatMap((r) => [...r.querySelectorAll('.course-time, .course-name')])]
      .filter((n) => n.getClientRects().length > 0);
    const texts = nodes.map((n) => ({ part: n.className.split(' ')[0], text: n.textContent, box: rect(n), size: parseFloat(getComputedStyle(n).fontSize) }));
    texts.forEach((t, i) => {
      const name = `${t.part} "${t.text}"`;
      if (lines(nodes[i]) > 1) faults.push(name + ' broken over lines');
      if (nodes[i].scrollWidth > nodes[i].clientWidth + 0.5) faults.push(name + ' cut');
      if (t.size < 12) faults.push(name + ' at ' + t.size + ' px');
      if (!inside(t.box, outer)) faults.push(name + ' outside its box');
      for (let j = 0; j < i; j++) if (over(t.box, texts[j].box)) faults.push(name + ' over ' + texts[j].part);
    });
    return { size: [Math.round(outer[2] - outer[0]), Math.round(outer[3] - outer[1])], looks: content.className, texts: texts.map((t) => t.text), faults };
  });
}

module.exports = { countdownBoxes, weatherBoxes, keepsSetSize, clockBoxes, scheduleBoxes };

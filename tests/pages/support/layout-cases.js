'use strict';
// The corner cases of the layouts that settings allow, shared by the page tests and the
// end-to-end tests that measure them.

// The countdown's custom layout at the corners of every range (and at its default centre),
// then the five fixed positions; each case is what local storage holds.
const COUNTDOWN_RANGES = { scale: [50, 150], gap: [10, 80], dateOffset: [-50, 50], fontSize: [50, 150] };
const COUNTDOWN_CENTRES = [[0, 0], [0, 100], [100, 0], [100, 100], [50, 50]];
const COUNTDOWN_LAYOUTS = [
  ...COUNTDOWN_CENTRES.flatMap(([posX, posY]) => COUNTDOWN_RANGES.scale.flatMap((scale) => COUNTDOWN_RANGES.gap.flatMap((gap) =>
    COUNTDOWN_RANGES.dateOffset.flatMap((dateOffset) => COUNTDOWN_RANGES.fontSize.map((fontSize) => ({
      name: `posX ${posX}, posY ${posY}, scale ${scale}, gap ${gap}, date ${dateOffset}, font ${fontSize}`,
      storage: { countdownCustomLayout: JSON.stringify({ enabled: true, posX, posY, scale, gap, dateOffset, fontSize }) },
      layout: { posX, posY, scale, gap, dateOffset, fontSize },
    })))))),
  ...['center', 'right', 'top', 'right-top', 'bottom'].map((position) => ({ name: position, storage: { countdownTextPosition: position }, position })),
];
// The day counts of three and four digits, and of seven: a target at the end of the years
// a date can be written with.
const COUNTDOWN_DAYS = [538, 4000, 2900000];
const WINDOWS = [[1920, 1080], [1280, 720]];
// The screens users have: the common laptop, the old square office screen, the small
// netbook, the wide and the 4K desktop, a monitor turned upright, the smallest still sold.
const USER_SCREENS = [[1366, 768], [1280, 1024], [1024, 600], [3440, 1440], [3840, 2160], [1080, 1920], [800, 600]];
// The clock display at each of its styles and the timer at its widest count (three digits of hours),
// each with what local storage holds.
const CLOCK_FACES = [
  ...['simple', 'flip', 'digital', 'analog'].map((style) => ({ name: style, query: '?mode=clock', storage: { clockStyle: style } })),
  { name: 'the timer\'s fields', query: '?mode=timer', storage: {} },
  { name: 'a timer of three-digit hours', query: '?mode=timer&duration=400000&autostart=true', storage: {} },
];

// A local date-time that many days (and a few hours) ahead of now, as the countdown list
// stores it.
function daysAhead(days) {
  const d = new Date(Date.now() + days * 86400000 + 5 * 3600000);
  const p = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:${p(d.getMinutes())}:00`;
}

const countdownAddress = (days) => '/countdown/countdown-display.html?title=2028%E5%B9%B4%E9%AB%98%E8%80%83&target=' + encodeURIComponent(daysAhead(days));

// The weather component at every layout threshold with the sizes on both sides of it
// (width, height, what the size stands for), down to the smallest box the editor allows.
const WEATHER_SIZES = [
  [800, 600, 'extra large, landscape'], [521, 400, 'landscape: wider than 1.3 x the height'], [520, 400, 'portrait: 1.3 x the height'],
  [420, 220, 'extra large, landscape'], [400, 200, 'extra large: 400 x 200'], [399, 200, 'large: a pixel narrower'], [400, 199, 'large: a pixel lower'],
  [400, 308, 'extra large, portrait'], [400, 400, 'extra large, portrait'], [399, 400, 'large, portrait'],
  [300, 150, 'large: 300 x 150'], [299, 150, 'medium: a pixel narrower'], [300, 149, 'medium: a pixel lower'],
  [300, 231, 'large, portrait'], [300, 230, 'large, landscape'], [300, 320, 'large, portrait'], [299, 320, 'medium, portrait'],
  [200, 100, 'medium: 200 x 100'], [199, 100, 'small: a pixel narrower'], [200, 99, 'small: a pixel lower'],
  [200, 154, 'medium, portrait'], [200, 200, 'medium, portrait'], [199, 200, 'small, portrait'],
  [140, 90, 'small with the location'], [139, 90, 'small without it'], [130, 90, 'small'],
  [140, 200, 'small, portrait, with the location'], [139, 200, 'small, portrait, without it'],
  [100, 77, 'small, portrait'], [100, 76, 'small, landscape'], [100, 60, 'the smallest box'],
];
// What the weather service answers for them: a wide temperature and a forecast, so that
// every part is asked for.
const WEATHER_NOW = { code: '4', text: '多云', temperature: '-12', name: '杭州' };
const WEATHER_DAYS = [
  { date: '2026-05-04', code_day: '0', text_day: '晴', high: '25', low: '15' },
  { date: '2026-05-05', code_day: '11', text_day: '雷阵雨', high: '22', low: '16' },
  { date: '2026-05-06', code_day: '26', text_day: '浮尘', high: '20', low: '12' },
];

// The timetable at the ends of the sizes the editor gives a box, and at its own size: the
// smallest a drag leaves, the smallest and the largest the size fields hint.
const SCHEDULE_SIZES = [[100, 60, 'the smallest a drag leaves'], [60, 40, 'the smallest the size fields hint'], [300, 400, 'its own size'], [800, 600, 'the largest the size fields hint']];
// A Thursday's courses (2026-12-17 is one), the second under way at 10:30.
const SCHEDULE_THURSDAY = '2026-12-17T10:30:00';
const SCHEDULE_DAY = [
  { startTime: '08:00', endTime: '09:30', name: '数学' }, { startTime: '10:00', endTime: '11:40', name: '语文' },
  { startTime: '14:00', endTime: '15:30', name: '英语' }, { startTime: '16:00', endTime: '', name: '物理' },
];

// The default number size of a countdown in a window of that width: 14 % of it between 48
// and 180 px (10 % between 36 and 120 px for the right-hand positions).
function countdownNumberSize(width, position) {
  if (position === 'right' || position === 'right-top') return Math.min(120, Math.max(36, width * 0.1));
  return Math.min(180, Math.max(48, width * 0.14));
}

// The faults of one window's countdowns, measured by countdownBoxes() for every layout at
// one day count ([case, measured] pairs): each case's own faults, numbers above the size the
// user set, the smallest settings not keeping their size where it fits, and a larger font
// size drawing smaller numbers.
function countdownFaults(width, shown) {
  const faults = [];
  for (const [c, m] of shown) {
    const name = `${m.days} days, ${c.name}`;
    for (const f of m.faults) faults.push(`${name}: ${f}`);
    const own = countdownNumberSize(width, c.position) * (c.layout ? c.layout.fontSize / 100 : 1);
    if (m.numberSize > own + 0.01) faults.push(`${name}: numbers at ${m.numberSize} px, above the set ${own}`);
  }
  const custom = shown.filter(([c]) => c.layout);
  const find = (l) => custom.find(([c]) => Object.keys(l).every((k) => c.layout[k] === l[k]));
  // Days of so many digits that even the smallest settings fill their unit draw every font
  // size at the unit's width, give or take the fit's last step.
  const [, small] = find({ posX: 50, posY: 50, scale: 50, gap: 10, fontSize: 50 }) || [];
  if (small && !small.lowered && Math.abs(small.numberSize - countdownNumberSize(width) / 2) > 0.05) faults.push(`${small.days} days, the smallest settings: numbers at ${small.numberSize} px, not the set ${countdownNumberSize(width) / 2}`);
  for (const [c, m] of custom.filter(([x]) => x.layout.fontSize === 50)) {
    const [, big] = find({ ...c.layout, fontSize: 150 }) || [];
    const least = m.lowered ? m.numberSize * 0.99 : m.numberSize - 0.01;
    if (big && big.numberSize < least) faults.push(`${m.days} days, ${c.name}: font 150 draws ${big.numberSize} px, font 50 ${m.numberSize} px`);
  }
  return faults;
}

// The faults of weather widgets measured by weatherBoxes() in the order of WEATHER_SIZES:
// each widget's own faults, a size other than its box's, no temperature, and the issue's
// boxes of 400 x 200 and 420 x 220 without their description and place.
function weatherFaults(shown) {
  const faults = [];
  if (shown.length !== WEATHER_SIZES.length) return [`${shown.length} widgets, not ${WEATHER_SIZES.length}`];
  shown.forEach((w, i) => {
    const [width, height, what] = WEATHER_SIZES[i];
    const name = `${width} x ${height} (${what}, ${w.layout.replace('weather-widget ', '')})`;
    if (w.size[0] !== width || w.size[1] !== height) faults.push(`${name}: drawn at ${w.size.join(' x ')}`);
    for (const f of w.faults) faults.push(`${name}: ${f}`);
    const parts = w.parts.map((p) => p.part);
    if (!parts.includes('weather-temp')) faults.push(`${name}: no temperature`);
    if ((width === 400 && height === 200) || (width === 420 && height === 220)) {
      for (const part of ['weather-desc', 'weather-location']) if (!parts.includes(part)) faults.push(`${name}: no ${part}`);
    }
  });
  return faults;
}

module.exports = {
  COUNTDOWN_LAYOUTS, COUNTDOWN_DAYS, WINDOWS, USER_SCREENS, CLOCK_FACES, daysAhead, countdownAddress, countdownNumberSize, countdownFaults,
  WEATHER_SIZES, WEATHER_NOW, WEATHER_DAYS, weatherFaults, SCHEDULE_SIZES, SCHEDULE_THURSDAY, SCHEDULE_DAY,
};

/* global VelmoraFormat, CustomKinds, ScheduleFit */
// Schedule: a timetable of today's courses. The editor shows its colours (the active colours
// act in the player only); its background is the component's common background colour.
import { updateComponentBgColor } from '../components.js';
import { group, input, checkbox, button, colourGroup } from '../controls.js';
import { DAY_TABS, openCourseDialog } from '../course-dialog.js';

const { el } = CustomKinds;
const DEFAULT_ROWS = [{ time: '08:00', name: '数学' }, { time: '10:00', name: '语文' }, { time: '14:00', name: '英语' }];
const COLOUR_KEYS = ['headerBgColor', 'headerTextColor', 'timeColor', 'nameColor', 'itemBgColor', 'activeBgColor', 'activeTextColor'];
const defaultRows = () => DEFAULT_ROWS.map((r) => ({ ...r }));

function scheduleColour(comp, key) {
  return comp.settings.colours[key] || VelmoraFormat.DEFAULTS.schedule[key];
}

function applyScheduleColors(comp) {
  const c = (key) => scheduleColour(comp, key);
  comp.header.style.background = c('headerBgColor');
  comp.header.style.color = c('headerTextColor');
  comp.content.querySelectorAll('.course-time').forEach((n) => (n.style.color = c('timeColor')));
  comp.content.querySelectorAll('.course-name').forEach((n) => (n.style.color = c('nameColor')));
  comp.content.querySelectorAll('.schedule-row:not(.active)').forEach((n) => (n.style.background = c('itemBgColor')));
}

function renderScheduleRows(comp) {
  comp.list.textContent = '';
  for (const row of comp.settings.rows) {
    const r = el('div', 'schedule-row');
    r.append(el('div', 'course-time', row.time), el('div', 'course-name', row.name));
    comp.list.appendChild(r);
  }
  toggleScheduleProgress(comp, comp.settings.showProgress);
  applyScheduleColors(comp);
}

function toggleScheduleProgress(comp, on) {
  comp.settings.showProgress = on;
  comp.list.querySelectorAll('.course-progress').forEach((n) => n.remove());
  if (!on) return;
  comp.list.querySelectorAll('.schedule-row').forEach((row) => {
    const track = el('div', 'course-progress');
    track.appendChild(el('div', 'course-progress-fill'));
    row.appendChild(track);
  });
  ScheduleFit.fit(comp.content);
}

function updateScheduleTitle(comp, text) {
  comp.settings.title = text || '课程表';
  comp.titleEl.textContent = comp.settings.title;
  ScheduleFit.fit(comp.content);
}

function updateScheduleColor(comp, key, colour) {
  comp.settings.colours[key] = colour;
  applyScheduleColors(comp);
}

// The rows a stored table shows today (Monday's when today has none), by start time as the
// course dialog shows them once saved; a table without a course there shows that it has none.
function rowsOfTable(table) {
  let list = table[CustomKinds.today().key] || [];
  if (list.length === 0) list = table.mon || [];
  const rows = list.slice()
    .sort((a, b) => (a.startTime < b.startTime ? -1 : a.startTime > b.startTime ? 1 : 0))
    .map((c) => ({ time: CustomKinds.rowTime(c.startTime || '08:00', c.endTime), name: c.name || '课程' }));
  return rows.length ? rows : [{ time: '--:--', name: '暂无课程' }];
}

// The rows of the older course list, as they were shown when it was written.
function rowsOfCourses(courses) {
  return courses.map((c) => ({ time: c.time || CustomKinds.rowTime(c.startTime || '08:00', c.endTime), name: c.name || '课程' }));
}

// A table of the shown rows alone: Monday's courses, "08:00-09:00" split at its dash.
function tableFromRows(rows) {
  const table = {};
  for (const [key] of DAY_TABS) table[key] = [];
  table.mon = rows.map((r) => {
    const i = r.time.indexOf('-');
    return i >= 0
      ? { startTime: r.time.slice(0, i).trim(), endTime: r.time.slice(i + 1).trim(), name: r.name }
      : { startTime: r.time, endTime: '', name: r.name };
  });
  return table;
}

function openScheduleSettingsModal(comp) {
  const table = comp.settings.table ? JSON.parse(JSON.stringify(comp.settings.table)) : tableFromRows(comp.settings.rows);
  for (const [key] of DAY_TABS) if (!Array.isArray(table[key])) table[key] = [];
  openCourseDialog(table, (saved) => {
    comp.settings.table = saved;
    comp.settings.rows = rowsOfTable(saved);
    renderScheduleRows(comp);
  });
}

export const schedule = {
  defaults: () => ({
    title: VelmoraFormat.DEFAULTS.schedule.title,
    weekday: VelmoraFormat.DEFAULTS.schedule.weekday,
    showProgress: false,
    colours: {},
    table: null,
    rows: defaultRows(),
  }),
  fromRecord(c) {
    const colours = {};
    for (const key of COLOUR_KEYS) colours[key] = c[key];
    // Only a table the course dialog saved is a table: the rows of a timetable whose table
    // was never saved stay its rows, shown and written as they are, and the player shows
    // them every day. Made into a Monday-only table they would leave the other days empty.
    const table = c.scheduleData || null;
    let rows = defaultRows();
    if (table) rows = rowsOfTable(table);
    else if (c.courses.length > 0) rows = rowsOfCourses(c.courses);
    return { title: c.title, weekday: c.weekday, showProgress: c.showProgress, colours, table, rows };
  },
  build(comp, restored) {
    const s = comp.settings;
    if (!restored) updateComponentBgColor(comp, '#FFFFFF');
    comp.content.classList.add('schedule');
    comp.header = el('div', 'schedule-header');
    comp.titleEl = el('span', 'schedule-title', s.title);
    comp.weekdayEl = el('span', 'schedule-weekday', s.weekday);
    comp.header.append(comp.titleEl, comp.weekdayEl);
    comp.list = el('div', 'schedule-list');
    comp.content.append(comp.header, comp.list);
    renderScheduleRows(comp);
    ScheduleFit.keepFitted(comp.content);
  },
  settings(comp) {
    const s = comp.settings;
    const colour = (label, key) => colourGroup(label, scheduleColour(comp, key), (v) => updateScheduleColor(comp, key, v));
    return [
      group('标题', input('text', s.title, (v) => updateScheduleTitle(comp, v), { placeholder: '输入标题' })),
      colourGroup('背景颜色', comp.bgColor === 'transparent' ? '#ffffff' : comp.bgColor, (v) => updateComponentBgColor(comp, v)),
      colour('头部背景色', 'headerBgColor'),
      colour('头部文字颜色', 'headerTextColor'),
      colour('课程时间颜色', 'timeColor'),
      colour('课程名称颜色', 'nameColor'),
      colour('课程项背景色', 'itemBgColor'),
      colour('当前课程背景色', 'activeBgColor'),
      colour('当前课程文字颜色', 'activeTextColor'),
      group(null, checkbox('显示课程进度条', s.showProgress, (on) => toggleScheduleProgress(comp, on))),
      group('课程设置', button('打开课程设置', () => openScheduleSettingsModal(comp), 'small-btn wide-btn')),
    ];
  },
  record(comp) {
    const s = comp.settings;
    const out = {
      title: comp.titleEl.textContent || '课程表',
      weekday: comp.weekdayEl.textContent || '周一',
      showProgress: s.showProgress,
    };
    for (const key of COLOUR_KEYS) out[key] = scheduleColour(comp, key);
    if (s.table) out.scheduleData = JSON.parse(JSON.stringify(s.table));
    out.courses = s.rows.map((r) => ({ time: r.time, name: r.name }));
    return out;
  },
};

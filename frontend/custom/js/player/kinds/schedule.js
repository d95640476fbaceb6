/* global CustomKinds, ScheduleFit */
// Schedule: today's courses, each upcoming, active or completed with its progress; redrawn
// every second with progress bars, else every minute, and at midnight.
import { after, tickWhileShown } from '../timers.js';

const { el } = CustomKinds;

// Today's courses of a timetable, each { start, end, name }, sorted by start as text.
function coursesOfToday(c, key) {
  let list;
  if (c.scheduleData && Object.prototype.hasOwnProperty.call(c.scheduleData, key)) {
    list = c.scheduleData[key].map((x) => ({ start: x.startTime || x.time || '08:00', end: x.endTime || '', name: x.name || '课程' }));
  } else if (c.courses.length > 0) {
    list = c.courses.map((x) => ({ start: x.time || x.startTime || '08:00', end: x.endTime || '', name: x.name || '课程' }));
  } else {
    list = [];
  }
  return list.sort((a, b) => (a.start < b.start ? -1 : a.start > b.start ? 1 : 0));
}

// Where a course stands at a moment: upcoming, active or completed, and its progress.
function courseState(course, now) {
  const m = now.getHours() * 60 + now.getMinutes();
  const start = CustomKinds.minutesOf(course.start);
  const startMin = start === null ? 480 : start;
  const end = CustomKinds.minutesOf(course.end);
  const endMin = end === null ? startMin + 45 : end;
  if (m < startMin) return { state: 'upcoming', progress: 0 };
  if (m >= endMin) return { state: 'completed', progress: 100 };
  const span = (endMin - startMin) * 60;
  const progress = span > 0 ? (((m * 60 + now.getSeconds()) - startMin * 60) / span) * 100 : 100;
  return { state: 'active', progress: Math.min(100, Math.max(0, progress)) };
}

function scheduleRow(c, course, now) {
  const { state, progress } = courseState(course, now);
  const active = state === 'active';
  const row = el('div', 'schedule-row ' + state);
  row.style.background = active ? c.activeBgColor : c.itemBgColor;
  const time = el('div', 'course-time', CustomKinds.rowTime(course.start, course.end));
  const name = el('div', 'course-name', course.name);
  time.style.color = active ? c.activeTextColor : c.timeColor;
  name.style.color = active ? c.activeTextColor : c.nameColor;
  row.append(time, name);
  if (c.showProgress) {
    const track = el('div', 'course-progress');
    const fill = el('div', 'course-progress-fill');
    track.style.background = active ? 'rgba(255, 255, 255, 0.3)' : 'rgba(0, 0, 0, 0.1)';
    if (state === 'completed') {
      fill.style.background = CustomKinds.hexToRgba('#4ECDC4', 0.5);
      fill.style.width = '100%';
    } else {
      fill.style.background = active ? '#FFFFFF' : c.timeColor;
      fill.style.width = progress + '%';
    }
    track.appendChild(fill);
    row.appendChild(track);
  }
  return row;
}

function emptyRow(c, text) {
  const row = el('div', 'schedule-row');
  row.style.background = c.itemBgColor;
  const time = el('div', 'course-time', '--:--');
  const name = el('div', 'course-name', text);
  time.style.color = c.timeColor;
  name.style.color = c.nameColor;
  row.append(time, name);
  return row;
}

export function startScheduleUpdate(box, content, c) {
  content.classList.add('schedule');
  const header = el('div', 'schedule-header');
  header.style.background = c.headerBgColor;
  header.style.color = c.headerTextColor;
  const weekday = el('span', 'schedule-weekday', '周一');
  header.append(el('span', 'schedule-title', c.title || '课程表'), weekday);
  const list = el('div', 'schedule-list');
  list.appendChild(emptyRow(c, '加载中...'));
  content.append(header, list);
  ScheduleFit.keepFitted(content);

  const update = () => {
    const now = new Date();
    const day = CustomKinds.today(now);
    weekday.textContent = day.label;
    const courses = coursesOfToday(c, day.key);
    list.textContent = '';
    if (courses.length === 0) list.appendChild(emptyRow(c, '今日无课程'));
    for (const course of courses) list.appendChild(scheduleRow(c, course, now));
    ScheduleFit.fit(content);
  };
  after(100, () => {
    tickWhileShown(box, c.showProgress ? 1000 : 60000, update);
    // A new day starts at midnight whatever the period.
    tickWhileShown(box, 60000, () => {
      const now = new Date();
      if (now.getHours() === 0 && now.getMinutes() === 0) update();
    });
  });
}

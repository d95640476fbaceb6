/* global CustomKinds, CustomPages */
// The course settings dialog of a timetable: a tab a weekday, its courses to edit, add and
// delete. Works on a copy of the table; the caller takes it on save.
import { input, button } from './controls.js';

const { el } = CustomKinds;
const { openModal, closeModal } = CustomPages;
const scheduleModal = document.getElementById('scheduleModal');
export const DAY_TABS = [['mon', '周一'], ['tue', '周二'], ['wed', '周三'], ['thu', '周四'], ['fri', '周五'], ['sat', '周六'], ['sun', '周日']];
let courseEdit = null; // { table, day, onSave }

export function openCourseDialog(table, onSave) {
  courseEdit = { table, day: 'mon', onSave };
  renderDayTabs();
  switchScheduleDay('mon');
  openModal(scheduleModal);
}

function renderDayTabs() {
  const tabs = document.getElementById('dayTabs');
  tabs.textContent = '';
  for (const [key, label] of DAY_TABS) {
    const tab = button(label, () => switchScheduleDay(key), 'day-tab');
    tab.dataset.day = key;
    tabs.appendChild(tab);
  }
}

function switchScheduleDay(day) {
  courseEdit.day = day;
  document.querySelectorAll('#dayTabs .day-tab').forEach((t) => t.classList.toggle('active', t.dataset.day === day));
  const list = document.getElementById('courseList');
  list.textContent = '';
  const courses = courseEdit.table[day];
  if (courses.length === 0) {
    const empty = el('div', 'course-empty');
    empty.append(el('div', '', '暂无课程'), el('div', '', '点击下方按钮添加课程'));
    list.appendChild(empty);
    return;
  }
  courses.forEach((course, i) => {
    const row = el('div', 'course-edit');
    const labelled = (label, field) => {
      const wrap = el('div');
      wrap.append(el('label', '', label), field);
      return wrap;
    };
    row.append(labelled('开始', timeField(course, i, 'startTime')), labelled('结束', timeField(course, i, 'endTime')), nameField(course, i),
      button('×', () => deleteScheduleCourseInModal(i), 'small-btn'));
    list.appendChild(row);
    fitNameHeight(row.querySelector('.course-name-field'));
  });
}

// "H:MM", "HH:MM" or "HHMM" of a 24-hour time, as "HH:MM"; null for anything else.
function readTime(text) {
  const m = /^(\d{1,2}):?(\d{2})$/.exec(text.trim());
  if (!m || Number(m[1]) > 23 || Number(m[2]) > 59) return null;
  return CustomKinds.two(Number(m[1])) + ':' + m[2];
}

// A time typed as 24-hour "HH:MM", the same whatever the engine's locale (a time input
// would follow it, "04:00 AM" without a Chinese one). An entry that is no time takes back
// the time it had; the end may be left empty.
function timeField(course, i, key) {
  const field = input('text', course[key] || '', (text) => {
    const time = text.trim() === '' && key === 'endTime' ? '' : readTime(text);
    if (time !== null) updateScheduleCourseField(i, key, time);
    field.value = courseEdit.table[courseEdit.day][i][key] || '';
  }, { placeholder: 'HH:MM', maxLength: 5, inputMode: 'numeric', className: 'prop-input course-time' });
  return field;
}

// The course's name in a field that grows to show all of it, one line or several.
function nameField(course, i) {
  const field = document.createElement('textarea');
  field.className = 'prop-input course-name-field';
  field.rows = 1;
  field.placeholder = '课程名称';
  field.value = course.name || '';
  field.addEventListener('input', () => {
    // A name is one line: a line break typed or pasted becomes a blank.
    if (/[\r\n]/.test(field.value)) field.value = field.value.replace(/[\r\n]+/g, ' ');
    updateScheduleCourseField(i, 'name', field.value);
    fitNameHeight(field);
  });
  field.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      field.blur();
    }
  });
  return field;
}

function fitNameHeight(field) {
  field.style.height = 'auto';
  field.style.height = field.scrollHeight + field.offsetHeight - field.clientHeight + 'px';
}

function updateScheduleCourseField(i, key, value) {
  courseEdit.table[courseEdit.day][i][key] = value;
}

// The next course starts an hour after the last one ends (08 when it has no end or ends at
// 00), at hour 22 at the latest, and lasts an hour.
function addScheduleCourseInModal() {
  const courses = courseEdit.table[courseEdit.day];
  let start = '08:00';
  let end = '09:00';
  if (courses.length > 0) {
    const last = courses[courses.length - 1];
    const m = /^(\d{1,2}):(\d{2})/.exec(last.endTime || '');
    let hour = m ? Number(m[1]) : 8;
    if (hour === 0) hour = 8;
    const minute = m ? m[2] : '00';
    const startHour = Math.min(22, hour + 1);
    start = CustomKinds.two(startHour) + ':' + minute;
    end = CustomKinds.two(startHour + 1) + ':' + minute;
  }
  courses.push({ startTime: start, endTime: end, name: '新课程' });
  switchScheduleDay(courseEdit.day);
}

function deleteScheduleCourseInModal(i) {
  courseEdit.table[courseEdit.day].splice(i, 1);
  switchScheduleDay(courseEdit.day);
}

function saveScheduleSettings() {
  courseEdit.onSave(courseEdit.table);
  closeScheduleSettingsModal();
}

function closeScheduleSettingsModal() {
  courseEdit = null;
  closeModal(scheduleModal);
}

export function wireCourseDialog() {
  document.getElementById('addCourseBtn').addEventListener('click', addScheduleCourseInModal);
  document.getElementById('scheduleSave').addEventListener('click', saveScheduleSettings);
  document.getElementById('scheduleCancel').addEventListener('click', closeScheduleSettingsModal);
  document.getElementById('scheduleClose').addEventListener('click', closeScheduleSettingsModal);
}

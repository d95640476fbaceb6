// The date and time picker of the add dialog: a month of days, the hour and minute fields,
// and the target it gives, "YYYY-MM-DDTHH:MM" ('' until one is confirmed).
import { byId, pad } from './page.js';

const picker = { year: 0, month: 0, selected: null, target: '' };

export const pickedTarget = () => picker.target;

export function resetPicker() {
  picker.target = '';
  picker.selected = null;
  byId('pickerLine').textContent = '请选择日期和时间';
  byId('pickerDropdown').classList.remove('open');
  byId('pickHour').value = '12';
  byId('pickMinute').value = '00';
}

function renderCalendar() {
  byId('monthLabel').textContent = picker.year + '年' + (picker.month + 1) + '月';
  const grid = byId('dayGrid');
  grid.textContent = '';
  const first = new Date(picker.year, picker.month, 1);
  const today = new Date();
  for (let i = 0; i < 42; i++) {
    const day = new Date(picker.year, picker.month, 1 - first.getDay() + i);
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = String(day.getDate());
    const sameDay = (a, y, m, d) => a && a.getFullYear() === y && a.getMonth() === m && a.getDate() === d;
    if (day.getMonth() !== picker.month) button.classList.add('other');
    if (sameDay(day, today.getFullYear(), today.getMonth(), today.getDate())) button.classList.add('today');
    const s = picker.selected;
    if (s && sameDay(day, s.year, s.month, s.day)) button.classList.add('selected');
    button.addEventListener('click', () => selectDate(day.getFullYear(), day.getMonth(), day.getDate()));
    grid.appendChild(button);
  }
}

function toggleDatePicker() {
  const dropdown = byId('pickerDropdown');
  if (dropdown.classList.contains('open')) {
    dropdown.classList.remove('open');
    return;
  }
  const now = new Date();
  picker.year = picker.selected ? picker.selected.year : now.getFullYear();
  picker.month = picker.selected ? picker.selected.month : now.getMonth();
  renderCalendar();
  dropdown.classList.add('open');
}

function changeMonth(delta) {
  const shown = new Date(picker.year, picker.month + delta, 1);
  picker.year = shown.getFullYear();
  picker.month = shown.getMonth();
  renderCalendar();
}

function selectDate(year, month, day) {
  picker.selected = { year, month, day };
  renderCalendar();
}

function validateTimeInput(field, min, max) {
  let value = parseInt(field.value, 10);
  if (isNaN(value)) value = min;
  field.value = pad(Math.min(max, Math.max(min, value)));
}

function selectToday() {
  const now = new Date();
  picker.year = now.getFullYear();
  picker.month = now.getMonth();
  byId('pickHour').value = pad(now.getHours());
  byId('pickMinute').value = pad(now.getMinutes());
  selectDate(now.getFullYear(), now.getMonth(), now.getDate());
}

function confirmDateTime() {
  const s = picker.selected;
  if (!s) {
    alert('请选择日期');
    return;
  }
  const date = new Date(s.year, s.month, s.day, parseInt(byId('pickHour').value, 10) || 0, parseInt(byId('pickMinute').value, 10) || 0);
  byId('pickerLine').textContent = date.toLocaleString('zh-CN', { year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit' });
  picker.target = date.getFullYear() + '-' + pad(date.getMonth() + 1) + '-' + pad(date.getDate()) + 'T' + pad(date.getHours()) + ':' + pad(date.getMinutes());
  byId('pickerDropdown').classList.remove('open');
}

export function wireDatePicker() {
  byId('pickerLine').addEventListener('click', toggleDatePicker);
  byId('prevMonth').addEventListener('click', () => changeMonth(-1));
  byId('nextMonth').addEventListener('click', () => changeMonth(1));
  byId('pickHour').addEventListener('change', (e) => validateTimeInput(e.target, 0, 23));
  byId('pickMinute').addEventListener('change', (e) => validateTimeInput(e.target, 0, 59));
  byId('pickToday').addEventListener('click', selectToday);
  byId('pickConfirm').addEventListener('click', confirmDateTime);
  document.addEventListener('click', (e) => {
    if (!e.composedPath().includes(byId('picker'))) byId('pickerDropdown').classList.remove('open');
  });
}

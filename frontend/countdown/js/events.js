// The events the user counts down to, as local storage keeps them.
import { stored, store } from './page.js';

const defaultEvents = [
  { title: '2028年高考', target: '2028-06-07T09:00:00' },
  { title: '2027年元旦', target: '2027-01-01T00:00:00' },
];

const isEvent = (e) => e && typeof e === 'object' && typeof e.title === 'string' && typeof e.target === 'string';
export const sameEvent = (a, b) => a.title === b.title && a.target === b.target;

export function getEvents() {
  const raw = stored('countdownEvents');
  if (raw === null) return defaultEvents.map((e) => ({ ...e }));
  try {
    const list = JSON.parse(raw);
    if (Array.isArray(list)) return list.filter(isEvent);
  } catch (error) {
    console.error('读取事件失败:', error);
  }
  return defaultEvents.map((e) => ({ ...e }));
}

export function saveEvents(events) {
  store('countdownEvents', JSON.stringify(events));
}

export function formatTarget(target) {
  const date = new Date(target);
  if (isNaN(date.getTime())) return target;
  return date.toLocaleString('zh-CN', { year: 'numeric', month: 'long', day: 'numeric', hour: '2-digit', minute: '2-digit' });
}

// The list of events: drawn one after another, each item applying its countdown or deleting
// its event, and leaving the page item by item.
import { byId, sequence } from './page.js';
import { getEvents, saveEvents, sameEvent, formatTarget } from './events.js';
import { applyCountdown } from './commands.js';

const { isDesktop } = VelmoraPage;
const listSequence = sequence();

function eventItem(event) {
  const item = document.createElement('div');
  item.className = 'event-item';
  const info = document.createElement('div');
  info.className = 'event-info';
  const title = document.createElement('div');
  title.className = 'event-title';
  title.textContent = event.title;
  const time = document.createElement('div');
  time.className = 'event-time';
  time.textContent = formatTarget(event.target);
  info.append(title, time);
  const del = document.createElement('button');
  del.className = 'event-delete';
  del.type = 'button';
  del.title = '删除';
  del.textContent = '✕';
  del.addEventListener('click', (e) => {
    e.stopPropagation();
    deleteEvent(event);
  });
  item.addEventListener('click', () => startCountdown(event.title, event.target));
  item.append(info, del);
  return item;
}

function rebuildList() {
  const list = byId('eventList');
  list.textContent = '';
  const events = getEvents();
  if (events.length === 0) {
    const empty = document.createElement('div');
    empty.className = 'empty';
    const strong = document.createElement('strong');
    strong.textContent = '暂无事件';
    empty.append(strong, '点击下方按钮添加第一个事件');
    list.appendChild(empty);
  }
  events.forEach((event, i) => {
    const item = eventItem(event);
    list.appendChild(item);
    listSequence.at(50 + i * 50, () => item.classList.add('shown'));
  });
  listSequence.at(200, () => byId('bottomBar').classList.add('shown'));
}

export function renderEvents() {
  listSequence.cancel();
  const items = [...document.querySelectorAll('#eventList .event-item')];
  if (items.length === 0) {
    rebuildList();
    return;
  }
  items.forEach((item, i) => listSequence.at(i * 30, () => item.classList.add('leaving')));
  listSequence.at(items.length * 30 + 50, rebuildList);
}

function deleteEvent(event) {
  if (!confirm('确定要删除事件"' + event.title + '"吗？')) return;
  saveEvents(getEvents().filter((e) => !sameEvent(e, event)));
  renderEvents();
}

// The items leave one after another, then the overlay shows and the address opens.
export function leaveTo(slide, extra, address) {
  listSequence.cancel();
  const items = [...document.querySelectorAll('#eventList .event-item')];
  items.forEach((item, i) => listSequence.at(i * 30, () => item.classList.add(slide)));
  byId('bottomBar').classList.add('shrink');
  listSequence.at(items.length * 30 + extra, () => SettingsPage.goAfterLoading(address));
}

function startCountdown(title, target) {
  if (!isDesktop) {
    leaveTo('slide-right', 100, 'countdown-display.html?' + new URLSearchParams([['title', title], ['target', target]]).toString());
    return;
  }
  applyCountdown(title, target);
}

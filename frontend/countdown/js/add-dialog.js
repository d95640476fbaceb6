// The dialog that adds an event: a name and a target in the future, not yet in the list.
import { byId } from './page.js';
import { getEvents, saveEvents, sameEvent } from './events.js';
import { renderEvents } from './event-list.js';
import { pickedTarget, resetPicker } from './date-picker.js';

function openModal() {
  byId('addModal').classList.add('open');
}

function closeModal() {
  byId('addModal').classList.remove('open');
  byId('eventName').value = '';
  resetPicker();
}

function closeModalOnOverlay(event) {
  if (event.target === byId('addModal')) closeModal();
}

// What stops the dialog's values from becoming an event, or null.
function addProblem(title, events) {
  const target = pickedTarget();
  if (!title) return '请输入事件名称';
  if (!target) return '请选择目标时间';
  const date = new Date(target);
  if (isNaN(date.getTime())) return '请选择有效的时间';
  if (date.getTime() <= Date.now()) return '目标时间必须在未来';
  if (events.some((e) => sameEvent(e, { title, target: target + ':00' }))) return '该事件已存在';
  return null;
}

function addEvent() {
  const title = byId('eventName').value.trim();
  const events = getEvents();
  const problem = addProblem(title, events);
  if (problem) {
    alert(problem);
    return;
  }
  events.unshift({ title, target: pickedTarget() + ':00' });
  saveEvents(events);
  closeModal();
  renderEvents();
}

export function wireAddDialog() {
  byId('addBtn').addEventListener('click', openModal);
  byId('addModal').addEventListener('click', closeModalOnOverlay);
  byId('addCancel').addEventListener('click', closeModal);
  byId('addConfirm').addEventListener('click', addEvent);
}

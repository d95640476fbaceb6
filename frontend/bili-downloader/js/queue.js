// The download queue: tasks added from the card, the native task table polled every half
// second, and finished tasks handed to the library. Web mode downloads make-believe.
import * as commands from './commands.js';
import { showToast } from './notices.js';
import { coverImage } from './covers.js';
import { shownVideo, chosenQuality } from './video-card.js';
import { libraryItem, addToLibrary } from './library.js';
import { confirmAction } from './dialogs.js';

const { isDesktop } = VelmoraPage;
const { el, failureText, taskFailure, delay } = ToolPage;

const STATUS_TEXT = {
  pending: '等待中',
  parsing: '解析中',
  downloading: '下载中',
  merging: '合并中',
  completed: '已完成',
  error: '失败',
  cancelled: '已取消',
};

const addBtn = document.getElementById('addBtn');
const queueList = document.getElementById('queueList');
const queueCount = document.getElementById('queueCount');
let queue = [];
const handled = new Set(); // completed task ids already moved to the library
// Task ids the user took off the queue: a poll answered before the removal reached the
// table must not bring them back.
const dropped = new Set();
const fresh = new Set(); // task ids added since the last render
let lastTaskId = 0;
let starting = false;
let polling = false;

// A native status: a word ("Downloading"), or the error status as {"Error": text}.
function statusWord(status) {
  if (status && typeof status === 'object') return 'error';
  return String(status).toLowerCase();
}

// Milliseconds since 1970 as decimal text; never the same id twice within a page.
function nextTaskId() {
  let id = Math.max(Date.now(), lastTaskId + 1);
  while (queue.some((entry) => entry.id === String(id))) id += 1;
  lastTaskId = id;
  return String(id);
}

export async function addToQueue() {
  const video = shownVideo();
  if (!video || starting) return;
  const quality = chosenQuality();
  if (!quality) {
    showToast('请选择清晰度', 'warning');
    return;
  }
  const entry = {
    id: nextTaskId(),
    bvid: video.bvid,
    title: video.title,
    cover: video.cover,
    quality: quality.code,
    qualityLabel: quality.label,
    progress: 0,
    status: 'pending',
    speed: '',
    filePath: null,
  };
  queue.push(entry);
  fresh.add(entry.id);
  renderQueue();
  if (!isDesktop) {
    showToast('已添加到下载队列');
    simulateDownload(entry);
    return;
  }
  starting = true;
  addBtn.disabled = true;
  try {
    await commands.startDownload(entry);
    showToast('已添加到下载队列');
  } catch (error) {
    console.error('启动下载失败:', error);
    entry.status = 'error';
    renderQueue();
    showToast(failureText('启动下载失败: ', error), 'error');
  } finally {
    starting = false;
    addBtn.disabled = false;
  }
}

function entryFromTask(task) {
  return {
    id: String(task.id),
    bvid: task.bvid,
    title: task.title,
    cover: task.cover,
    quality: task.quality,
    qualityLabel: task.quality_label,
    progress: Number(task.progress),
    status: statusWord(task.status),
    speed: task.speed,
    filePath: task.file_path,
    failure: taskFailure(task),
  };
}

// Copies what the native table says into the entry; true when anything shown changed.
function updateEntry(entry, task) {
  const word = statusWord(task.status);
  let changed = false;
  if (
    entry.progress !== Number(task.progress) ||
    entry.status !== word ||
    entry.quality !== task.quality ||
    entry.qualityLabel !== task.quality_label ||
    // while the size is unknown the speed text is the only progress shown
    entry.speed !== task.speed ||
    entry.failure !== taskFailure(task)
  ) {
    entry.progress = Number(task.progress);
    entry.failure = taskFailure(task);
    entry.speed = task.speed;
    entry.status = word;
    entry.quality = task.quality;
    entry.qualityLabel = task.quality_label;
    changed = true;
  }
  // An entry taken from the table before the site answered has no title yet.
  if (!entry.title && task.title) {
    entry.title = task.title;
    entry.cover = task.cover;
    changed = true;
  }
  return changed;
}

// Polls never overlap: a tick is skipped while the last call is unanswered, so a
// late answer can never move progress backwards.
export async function pollTasks() {
  if (polling) return;
  polling = true;
  let tasks;
  try {
    tasks = await commands.downloadTasks();
  } catch (error) {
    console.error('获取下载任务失败:', error);
    return;
  } finally {
    polling = false;
  }
  if (!Array.isArray(tasks)) return;
  let changed = false;
  for (const task of tasks) {
    const id = String(task.id);
    if (handled.has(id) || dropped.has(id)) continue;
    const entry = queue.find((e) => e.id === id);
    if (!entry) {
      queue.push(entryFromTask(task));
      fresh.add(id);
      changed = true;
      continue;
    }
    if (updateEntry(entry, task)) changed = true;
    if (statusWord(task.status) === 'completed') {
      handled.add(id);
      entry.status = 'completed';
      entry.filePath = task.file_path;
      entry.quality = task.quality;
      entry.qualityLabel = task.quality_label;
      changed = true;
      moveToLibrary(entry);
    }
  }
  if (changed) renderQueue();
}

function queueElement(id) {
  return Array.from(queueList.children).find((node) => node.dataset.id === id) || null;
}

async function moveToLibrary(entry) {
  const node = queueElement(entry.id);
  if (node) {
    node.classList.add('leaving');
    await delay(400);
  }
  const item = await libraryItem(entry);
  queue = queue.filter((e) => e !== entry);
  renderQueue();
  addToLibrary(item);
  showToast('"' + entry.title + '" 下载完成！');
  if (!isDesktop) return;
  try {
    await commands.removeTask(entry.id);
  } catch (error) {
    console.error('移除任务失败:', error);
  }
}

// The shown entry of each task, kept from one render to the next: the queue is drawn
// again whenever a poll changes anything, and an entry made anew each time would take its
// button away from under a click between its press and its release.
const views = new Map();

function newView(entry) {
  const view = {
    item: el('div', 'queue-item'),
    cover: el('img', 'queue-cover'),
    coverAddress: undefined,
    title: el('div', 'queue-title'),
    quality: el('div', 'queue-quality'),
    fill: el('div', 'progress-fill'),
    text: el('span', 'progress-text'),
    badge: el('span', 'status-badge'),
    failure: el('div', 'queue-error'),
    remove: el('button', 'queue-remove', '移除'),
  };
  view.item.dataset.id = entry.id;
  view.cover.alt = '';
  const body = el('div', 'queue-body');
  const row = el('div', 'progress-row');
  const bar = el('div', 'progress-bar');
  bar.appendChild(view.fill);
  row.append(bar, view.text);
  body.append(view.title, view.quality, row, view.failure);
  view.item.append(view.cover, body, view.badge);
  view.remove.addEventListener('click', () => removeFromQueue(entry));
  return view;
}

function showEntry(view, entry) {
  view.item.classList.toggle('entering', fresh.has(entry.id));
  if (view.coverAddress !== entry.cover) {
    view.coverAddress = entry.cover;
    coverImage(view.cover, entry.cover);
  }
  view.title.textContent = entry.title ?? '';
  view.quality.textContent = entry.qualityLabel ?? '';
  if (entry.progress >= 0) {
    view.fill.style.width = Math.min(100, entry.progress) + '%';
    view.text.textContent = Math.floor(entry.progress) + '%';
  } else {
    view.fill.style.width = '100%';
    view.text.textContent = entry.speed ?? '';
  }
  view.badge.className = 'status-badge' + (STATUS_TEXT[entry.status] ? ' ' + entry.status : '');
  view.badge.textContent = STATUS_TEXT[entry.status] || entry.status;
  // A failed task says why under its bar.
  view.failure.textContent = entry.status === 'error' ? entry.failure : '';
  view.failure.hidden = !view.failure.textContent;
  // A task that has ended without a file would stay for good: it can be taken off. A
  // button moved, even to where it was, loses the click under way.
  if (!ENDED.has(entry.status)) view.remove.remove();
  else if (view.remove.parentNode !== view.item) view.item.appendChild(view.remove);
}

export function renderQueue() {
  queueCount.textContent = queue.length + ' 个任务';
  if (!queue.length) {
    views.clear();
    queueList.replaceChildren(el('div', 'empty', '暂无下载任务'));
    fresh.clear();
    return;
  }
  const nodes = queue.map((entry) => {
    if (!views.has(entry.id)) views.set(entry.id, newView(entry));
    const view = views.get(entry.id);
    showEntry(view, entry);
    return view.item;
  });
  const shown = new Set(queue.map((entry) => entry.id));
  for (const id of Array.from(views.keys())) if (!shown.has(id)) views.delete(id);
  const children = Array.from(queueList.children);
  if (children.length !== nodes.length || children.some((node, i) => node !== nodes[i])) queueList.replaceChildren(...nodes);
  if (fresh.size) setTimeout(() => fresh.clear(), 400);
}

const ENDED = new Set(['error', 'cancelled']);

// The entry leaves the queue whatever the command answers; a failure goes to the console.
async function removeFromQueue(entry) {
  if (!(await confirmAction('确定要从队列中移除 "' + entry.title + '" 吗？'))) return;
  dropped.add(entry.id);
  queue = queue.filter((e) => e !== entry);
  renderQueue();
  showToast('已从队列中移除');
  if (!isDesktop) return;
  try {
    await commands.removeTask(entry.id);
  } catch (error) {
    console.error('移除任务失败:', error);
  }
}

// Web mode: progress in random steps, a merge of 1.5 s, then the library.
function simulateDownload(entry) {
  entry.status = 'downloading';
  renderQueue();
  const timer = setInterval(() => {
    entry.progress = Math.min(100, entry.progress + Math.random() * 15);
    entry.speed = (5 + Math.random() * 10).toFixed(1) + ' MB/s';
    if (entry.progress >= 100) {
      clearInterval(timer);
      entry.status = 'merging';
      setTimeout(() => {
        entry.status = 'completed';
        renderQueue();
        moveToLibrary(entry);
      }, 1500);
    }
    renderQueue();
  }, 500);
}

addBtn.addEventListener('click', addToQueue);

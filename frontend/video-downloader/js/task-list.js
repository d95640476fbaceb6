// The task list: the native table, read again at every refresh, with each task's cancel or
// removal.
import * as commands from './commands.js';
import { showToast } from './notices.js';

const { isDesktop } = VelmoraPage;
const { el, failureText, taskFailure } = ToolPage;
const taskList = document.getElementById('taskList');
let refreshing = false;
let refreshAgain = false;
let lastRead = -Infinity;
let progressTimer = null;

// The error status is the word "Error" (its text in the task's error field) or
// {"Error": text}. A task that stopped short shows no speed: the last one measured
// would read as if it still ran. Every task that runs can be stopped, from its wait
// for the tool to its last step (a tool that hangs while it reads the title would
// otherwise hold the task for good), and every task that has ended can be taken off
// the list.
function taskLook(status) {
  if ((status && typeof status === 'object') || status === 'Error') return { text: '失败', action: 'remove', bar: 'error', stopped: true };
  switch (status) {
    case 'Pending': return { text: '等待中', action: 'cancel' };
    case 'Parsing': return { text: '解析中', action: 'cancel' };
    case 'Downloading': return { text: '下载中', action: 'cancel' };
    case 'Processing': return { text: status, action: 'cancel' };
    case 'Completed': return { text: '已完成', action: 'remove', bar: 'completed' };
    case 'Cancelled': return { text: status, action: 'remove', stopped: true };
    default: return { text: String(status) };
  }
}

// The shown entry of each task, kept from one refresh to the next: the list is read again
// on every progress line, and an entry made anew each time would take the button away
// from under a click between its press and its release.
const views = new Map();

const ACTION_BUTTONS = {
  cancel: { className: 'secondary-btn task-cancel', text: '取消' },
  remove: { className: 'secondary-btn task-remove', text: '删除' },
};

function newView(id) {
  const view = {
    item: el('div', 'task-item'),
    info: el('div', 'task-info'),
    title: el('div', 'task-title'),
    meta: el('div', 'task-meta'),
    error: el('div', 'task-error'),
    top: el('div', 'task-top'),
    button: null,
    action: null,
    fill: el('div', 'bar-fill'),
    progress: el('span', 'task-progress'),
    speed: el('span', 'task-speed'),
  };
  view.item.dataset.id = id;
  view.info.append(view.title, view.meta);
  view.top.appendChild(view.info);
  const bar = el('div', 'bar');
  bar.appendChild(view.fill);
  const bottom = el('div', 'task-bottom');
  bottom.append(view.progress, view.speed);
  view.item.append(view.top, bar, bottom);
  return view;
}

function setAction(view, action, taskId) {
  if (view.action === action) return;
  if (view.button) view.button.remove();
  view.action = action || null;
  view.button = null;
  if (!action) return;
  const look = ACTION_BUTTONS[action];
  view.button = el('button', look.className, look.text);
  view.button.addEventListener('click', () => taskAction(action, taskId));
  view.top.appendChild(view.button);
}

// A negative progress: the tool cannot know where the body ends. The bar then only says
// that it runs, and the speed text carries the size so far with the speed. Its sweep
// keeps its phase from one refresh to the next.
const SWEEP_MS = 1500;
function showProgress(view, task, look) {
  const progress = Number(task.progress) || 0;
  const sweeping = progress < 0 && !look.stopped;
  const wasSweeping = view.fill.classList.contains('indeterminate');
  view.fill.className = 'bar-fill' + (look.bar ? ' ' + look.bar : '') + (sweeping ? ' indeterminate' : '');
  if (sweeping) {
    if (!wasSweeping) view.fill.style.animationDelay = -(Date.now() % SWEEP_MS) + 'ms';
    view.fill.style.width = '';
    view.progress.textContent = String(task.speed || '');
    view.speed.textContent = '';
    return;
  }
  view.fill.style.animationDelay = '';
  view.fill.style.width = Math.max(0, Math.min(100, progress)) + '%';
  // A stopped download of unknown length has nothing left to show but its end.
  view.progress.textContent = progress < 0 ? '' : progress.toFixed(1) + '%';
  view.speed.textContent = look.stopped ? '' : task.speed || '';
}

function showTask(view, task) {
  const look = taskLook(task.status);
  view.item.className = 'task-item' + (look.bar === 'error' ? ' failed' : '');
  view.title.textContent = task.title || '未知视频';
  view.meta.textContent = String(task.platform ?? '') + ' · ' + look.text;
  const failure = look.bar === 'error' ? taskFailure(task) : '';
  view.error.textContent = failure;
  if (!failure) view.error.remove();
  else if (view.error.parentNode !== view.info) view.info.appendChild(view.error);
  setAction(view, look.action, task.id);
  showProgress(view, task, look);
}

function renderTasks(tasks) {
  if (!tasks.length) {
    views.clear();
    taskList.replaceChildren(el('div', 'empty', '暂无下载任务'));
    return;
  }
  const listed = new Set();
  const nodes = tasks.map((task) => {
    const id = String(task.id);
    listed.add(id);
    if (!views.has(id)) views.set(id, newView(id));
    const view = views.get(id);
    showTask(view, task);
    return view.item;
  });
  for (const id of Array.from(views.keys())) if (!listed.has(id)) views.delete(id);
  const children = Array.from(taskList.children);
  if (children.length !== nodes.length || children.some((node, i) => node !== nodes[i])) taskList.replaceChildren(...nodes);
}

// At most one read in flight and one waiting behind it, however fast the progress
// events come.
export async function refreshTasks() {
  if (!isDesktop) return;
  if (refreshing) {
    refreshAgain = true;
    return;
  }
  refreshing = true;
  try {
    do {
      refreshAgain = false;
      lastRead = performance.now();
      try {
        const tasks = await commands.downloadTasks();
        renderTasks(Array.isArray(tasks) ? tasks : []);
      } catch (error) {
        console.error('获取任务列表失败:', error);
      }
    } while (refreshAgain);
  } finally {
    refreshing = false;
  }
}

// The tool prints a progress line for every block it reads, a hundred a second from a
// fast server, and each one comes as an event: a read of the list for every one would
// cost more than the download. They are read at most every PROGRESS_READ_MS, the first
// after a pause at once and the last one always.
const PROGRESS_READ_MS = 200;
export function refreshOnProgress() {
  if (progressTimer !== null) return;
  const wait = lastRead + PROGRESS_READ_MS - performance.now();
  if (wait <= 0) {
    refreshTasks();
    return;
  }
  progressTimer = setTimeout(() => {
    progressTimer = null;
    refreshTasks();
  }, wait);
}

// Cancel and removal: the command, then its toast and a refresh.
const TASK_ACTIONS = {
  cancel: { command: commands.cancelDownload, done: '任务已取消', failed: '取消失败: ' },
  remove: { command: commands.removeTask, done: '任务已删除', failed: '删除失败: ' },
};
async function taskAction(kind, taskId) {
  const action = TASK_ACTIONS[kind];
  try {
    await action.command(taskId);
    showToast(action.done, 'success');
    refreshTasks();
  } catch (error) {
    console.error(action.failed, error);
    showToast(failureText(action.failed, error), 'error');
  }
}

// The task list: the native table, read again at every refresh, with each task's cancel or
// removal.
import * as commands from './commands.js';
import { showToast } from './notices.js';

const { isDesktop } = VelmoraPage;
const { el, failureText } = ToolPage;
const taskList = document.getElementById('taskList');
let refreshing = false;
let refreshAgain = false;

// The error status is the word "Error" (its text in the task's error field) or
// {"Error": text}. A task that stopped short shows no speed: the last one measured
// would read as if it still ran. Every task that has ended can be taken off the list.
function taskLook(status) {
  if ((status && typeof status === 'object') || status === 'Error') return { text: '失败', action: 'remove', bar: 'error', stopped: true };
  switch (status) {
    case 'Pending': return { text: '等待中' };
    case 'Parsing': return { text: '解析中' };
    case 'Downloading': return { text: '下载中', action: 'cancel' };
    case 'Completed': return { text: '已完成', action: 'remove', bar: 'completed' };
    case 'Cancelled': return { text: status, action: 'remove', stopped: true };
    default: return { text: String(status) };
  }
}

// Why a task failed: the task's error text, or the one its status carries.
function failureOf(task) {
  if (task.status && typeof task.status === 'object') return String(task.status.Error ?? task.error ?? '');
  return String(task.error ?? '');
}

// A negative progress: the tool cannot know where the body ends. The bar then only says
// that it runs, and the speed text carries the size so far with the speed. Its sweep
// keeps its phase from one render to the next.
const SWEEP_MS = 1500;
function progressParts(task, look) {
  const progress = Number(task.progress) || 0;
  const fill = el('div', 'bar-fill' + (look.bar ? ' ' + look.bar : ''));
  if (progress < 0) {
    if (look.stopped) return { fill, text: '', speed: '' };
    fill.classList.add('indeterminate');
    fill.style.animationDelay = -(Date.now() % SWEEP_MS) + 'ms';
    return { fill, text: String(task.speed || ''), speed: '' };
  }
  fill.style.width = Math.max(0, Math.min(100, progress)) + '%';
  return { fill, text: progress.toFixed(1) + '%', speed: look.stopped ? '' : task.speed || '' };
}

function renderTasks(tasks) {
  if (!tasks.length) {
    taskList.replaceChildren(el('div', 'empty', '暂无下载任务'));
    return;
  }
  const nodes = tasks.map((task) => {
    const look = taskLook(task.status);
    const item = el('div', 'task-item' + (look.bar === 'error' ? ' failed' : ''));
    item.dataset.id = String(task.id);
    const top = el('div', 'task-top');
    const info = el('div', 'task-info');
    info.append(el('div', 'task-title', task.title || '未知视频'), el('div', 'task-meta', String(task.platform ?? '') + ' · ' + look.text));
    const failure = look.bar === 'error' ? failureOf(task) : '';
    if (failure) info.appendChild(el('div', 'task-error', failure));
    top.appendChild(info);
    if (look.action === 'cancel') {
      const cancel = el('button', 'secondary-btn task-cancel', '取消');
      cancel.addEventListener('click', () => taskAction('cancel', task.id));
      top.appendChild(cancel);
    } else if (look.action === 'remove') {
      const remove = el('button', 'secondary-btn task-remove', '删除');
      remove.addEventListener('click', () => taskAction('remove', task.id));
      top.appendChild(remove);
    }
    const parts = progressParts(task, look);
    const bar = el('div', 'bar');
    bar.appendChild(parts.fill);
    const bottom = el('div', 'task-bottom');
    bottom.append(el('span', 'task-progress', parts.text), el('span', 'task-speed', parts.speed));
    item.append(top, bar, bottom);
    return item;
  });
  taskList.replaceChildren(...nodes);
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

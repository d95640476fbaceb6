// The editor's one dialog (alert, confirm, prompt) and its toast. Messages go in as text:
// many come from formation code or its errors.
const overlay = document.getElementById('dialog');
const titleEl = document.getElementById('dialog-title');
const messageEl = document.getElementById('dialog-message');
const input = document.getElementById('dialog-input');
const okBtn = document.getElementById('dialog-ok');
const cancelBtn = document.getElementById('dialog-cancel');
const toast = PageToast.create({ className: 'editor-toast', duration: 3000, fade: 300 });

let pending = null;

function settle(value) {
  const done = pending;
  pending = null;
  overlay.classList.remove('show', 'alert', 'confirm', 'prompt');
  if (done) done.resolve(value);
}

function open(kind, message, title, value) {
  // A dialog that is still open when another one comes is answered as cancelled.
  if (pending) settle(pending.cancel);
  titleEl.textContent = title;
  messageEl.textContent = String(message);
  overlay.classList.add('show', kind);
  return new Promise((resolve) => {
    pending = {
      resolve,
      cancel: kind === 'alert' ? true : kind === 'confirm' ? false : null,
      ok: () => (kind === 'prompt' ? input.value : true),
    };
    if (kind === 'prompt') {
      input.value = value === undefined || value === null ? '' : String(value);
      setTimeout(() => input.focus(), 100);
    }
  });
}

okBtn.addEventListener('click', () => pending && settle(pending.ok()));
cancelBtn.addEventListener('click', () => pending && settle(pending.cancel));
overlay.addEventListener('click', (event) => {
  if (event.target === overlay && pending) settle(pending.cancel);
});
input.addEventListener('keydown', (event) => {
  if (event.key === 'Enter' && pending) settle(pending.ok());
});

export function customAlert(message, title = '提示') {
  return open('alert', message, title);
}

export function customConfirm(message, title = '确认') {
  return open('confirm', message, title);
}

export function customPrompt(message, value = '', title = '输入') {
  return open('prompt', message, title, value);
}

export function showToast(message, duration = 3000) {
  toast.show(message, null, duration);
}

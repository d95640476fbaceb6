// The captcha, in a sandboxed frame of no origin of ours. A check resolves to
// { validate, seccode }; it rejects with CAPTCHA_ABORTED when the captcha reports an error
// or its dialog is closed, or with the text of a failed load.
import * as commands from './commands.js';
import { showToast } from './notices.js';
import { openDialog, closeDialog } from './dialogs.js';

const { el } = ToolPage;

export const CAPTCHA_ABORTED = Symbol('captcha aborted');

const dialog = document.getElementById('captchaDialog');
const box = document.getElementById('captchaBox');
const statusLine = document.getElementById('captchaStatus');
let frame = null;
let frameLoaded = null;
let run = 0;
let pending = null;

function ensureFrame() {
  if (!frame) {
    frame = document.createElement('iframe');
    frame.className = 'captcha-frame';
    frame.title = '安全验证';
    frame.setAttribute('sandbox', 'allow-scripts allow-popups');
    frameLoaded = new Promise((resolve) => frame.addEventListener('load', resolve, { once: true }));
    frame.src = 'captcha.html';
    box.appendChild(frame);
  }
  return frameLoaded;
}

function showStatus(text, failed) {
  statusLine.hidden = false;
  statusLine.classList.toggle('failed', !!failed);
  statusLine.replaceChildren();
  if (!failed) statusLine.appendChild(el('span', 'spinner'));
  statusLine.appendChild(document.createTextNode(text));
}

function resetFrame() {
  if (frame && frame.contentWindow) frame.contentWindow.postMessage({ type: 'reset' }, '*');
}

function settle(how, value) {
  const p = pending;
  pending = null;
  if (p) p[how](value);
}

function close() {
  closeDialog(dialog);
  resetFrame();
  run += 1;
  settle('reject', CAPTCHA_ABORTED);
}

window.addEventListener('message', (event) => {
  if (!frame || event.source !== frame.contentWindow) return;
  const data = event.data;
  if (!pending || !data || typeof data !== 'object' || data.run !== pending.run) return;
  if (data.type === 'ready') {
    statusLine.hidden = true;
  } else if (data.type === 'result') {
    if (typeof data.validate !== 'string' || typeof data.seccode !== 'string') return;
    const result = { validate: data.validate, seccode: data.seccode };
    closeDialog(dialog);
    resetFrame();
    run += 1;
    settle('resolve', result);
  } else if (data.type === 'error') {
    showToast('验证失败，请重试', 'error');
    showStatus('验证加载失败，请重试', true);
    resetFrame();
    settle('reject', CAPTCHA_ABORTED);
  } else if (data.type === 'load-failed') {
    closeDialog(dialog);
    settle('reject', '加载极验SDK失败');
  }
});

async function verify(params) {
  settle('reject', CAPTCHA_ABORTED);
  run += 1;
  const mine = run;
  showStatus('正在加载验证...', false);
  openDialog(dialog);
  await ensureFrame();
  if (mine !== run) throw CAPTCHA_ABORTED;
  return new Promise((resolve, reject) => {
    pending = { run: mine, resolve, reject };
    frame.contentWindow.postMessage(
      {
        type: 'start',
        run: mine,
        script: PageSettings.base('captcha_static') + '/static/js/gt.0.4.9.js',
        config: {
          gt: params.gt,
          challenge: params.challenge,
          offline: false,
          new_captcha: true,
          product: 'popup',
          width: '100%',
          lang: 'zh-cn',
          https: true,
        },
      },
      '*',
    );
  });
}

// Closed by hand: the step waiting for it makes its button usable again.
document.getElementById('captchaClose').addEventListener('click', close);

// Parameters, then the captcha: { params, result }.
export async function passCaptcha() {
  const params = await commands.captchaParams();
  const result = await verify(params);
  return { params, result };
}

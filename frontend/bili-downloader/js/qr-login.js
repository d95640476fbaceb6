// Login by QR code: the code is drawn here, checked every 2 s while it is shown, and taken
// off the screen once it is dead.
import * as commands from './commands.js';
import { showToast } from './notices.js';
import { openDialog, closeDialog } from './dialogs.js';
import { loginSucceeded } from './login-state.js';
import { drawQr } from './qr-code.js';

const { failureText } = ToolPage;
const qrDialog = document.getElementById('qrDialog');
const qrLoading = document.getElementById('qrLoading');
const qrImage = document.getElementById('qrImage');
const qrStatus = document.getElementById('qrStatus');
const qrRefreshBtn = document.getElementById('qrRefreshBtn');
let qrRun = null; // { key, timer, busy, active } of the code shown

const QR_LOOK = {
  waiting: { text: '请使用哔哩哔哩APP扫码登录', colour: '#9CA3AF' },
  scanned: { text: '已扫码，请在手机上确认登录', colour: '#4ECDC4' },
  expired: { text: '二维码已失效，请重新获取', colour: '#FF7675' },
};

function setQrStatus(text, colour) {
  qrStatus.textContent = String(text);
  qrStatus.style.color = colour;
}

function qrLoadingState(on) {
  qrLoading.hidden = !on;
  qrImage.hidden = on;
  qrStatus.hidden = on;
}

// A dead code is taken off the screen, so that it is never offered for scanning.
function showQrExpired() {
  qrImage.replaceChildren();
  qrImage.hidden = true;
  setQrStatus(QR_LOOK.expired.text, QR_LOOK.expired.colour);
  qrRefreshBtn.hidden = false;
}

function stopQrPolling() {
  if (!qrRun) return;
  qrRun.active = false;
  clearInterval(qrRun.timer);
  qrRun = null;
}

// One check; skipped while the last is unanswered, so a success is handled once.
async function checkQr(run) {
  if (!run.active || run.busy) return;
  run.busy = true;
  let answer;
  try {
    answer = await commands.qrCodeStatus(run.key);
  } catch (error) {
    console.error('检查二维码状态失败:', error);
    return;
  } finally {
    run.busy = false;
  }
  if (!run.active || !answer) return;
  const status = answer.status;
  if (status === 'waiting' || status === 'scanned') {
    setQrStatus(QR_LOOK[status].text, QR_LOOK[status].colour);
    qrRefreshBtn.hidden = true;
  } else if (status === 'expired') {
    stopQrPolling();
    showQrExpired();
  } else if (status === 'error') {
    setQrStatus(answer.message ?? '', '#FF7675');
  } else if (status === 'success') {
    stopQrPolling();
    loginSucceeded(closeQrDialog);
  }
}

async function showQrCode(refresh) {
  stopQrPolling();
  const run = { key: null, timer: null, busy: false, active: true };
  qrRun = run;
  qrLoadingState(true);
  let info;
  try {
    info = await commands.newQrCode();
  } catch (error) {
    if (!run.active) return;
    console.error('获取二维码失败:', error);
    if (refresh) {
      stopQrPolling();
      showToast(failureText('重新获取二维码失败: ', error), 'error');
      qrLoadingState(false);
      showQrExpired();
    } else {
      showToast(failureText('获取二维码失败: ', error), 'error');
      closeQrDialog();
    }
    return;
  }
  if (!run.active) return;
  run.key = info.key;
  drawQr(qrImage, info.url);
  setQrStatus(QR_LOOK.waiting.text, QR_LOOK.waiting.colour);
  qrRefreshBtn.hidden = true;
  qrLoadingState(false);
  await checkQr(run);
  if (run.active) run.timer = setInterval(() => checkQr(run), 2000);
}

export function openQrDialog() {
  setQrStatus(QR_LOOK.waiting.text, QR_LOOK.waiting.colour);
  qrRefreshBtn.hidden = true;
  openDialog(qrDialog);
  showQrCode(false);
}

function closeQrDialog() {
  closeDialog(qrDialog);
  stopQrPolling();
  qrImage.replaceChildren();
}

document.getElementById('qrClose').addEventListener('click', closeQrDialog);
qrRefreshBtn.addEventListener('click', () => {
  setQrStatus(QR_LOOK.waiting.text, QR_LOOK.waiting.colour);
  qrRefreshBtn.hidden = true;
  showQrCode(true);
});

// Login by SMS code: the phone number, the captcha before each code sent, a minute's wait
// before the next, and the login with the code.
import * as commands from './commands.js';
import { showToast } from './notices.js';
import { openDialog, closeDialog } from './dialogs.js';
import { loginSucceeded } from './login-state.js';
import { passCaptcha, CAPTCHA_ABORTED } from './captcha.js';

const { failureText, setWaiting, setIdle } = ToolPage;
const smsDialog = document.getElementById('smsDialog');
const smsPhone = document.getElementById('smsPhone');
const smsCode = document.getElementById('smsCode');
const smsSendBtn = document.getElementById('smsSendBtn');
const smsSubmit = document.getElementById('smsSubmit');
let smsCaptchaKey = null;
let smsCountdown = null; // { timer, left } while the send button waits

export function openSmsDialog(tip) {
  document.getElementById('smsTip').textContent = String(tip || '本次登录环境存在风险，需要使用手机号验证');
  smsPhone.value = '';
  smsCode.value = '';
  setIdle(smsSubmit, '登录');
  if (!smsCountdown) setIdle(smsSendBtn, '获取验证码');
  openDialog(smsDialog);
  smsPhone.focus();
}

function closeSmsDialog() {
  closeDialog(smsDialog);
  smsCaptchaKey = null;
}

function startCountdown() {
  const countdown = { left: 60, timer: null };
  smsCountdown = countdown;
  smsSendBtn.disabled = true;
  smsSendBtn.textContent = countdown.left + 's';
  countdown.timer = setInterval(() => {
    countdown.left -= 1;
    if (countdown.left > 0) {
      smsSendBtn.textContent = countdown.left + 's';
      return;
    }
    clearInterval(countdown.timer);
    smsCountdown = null;
    setIdle(smsSendBtn, '获取验证码');
  }, 1000);
}

async function sendSmsCode() {
  const tel = smsPhone.value.trim();
  if (tel.length !== 11) {
    showToast('请输入正确的手机号', 'warning');
    return;
  }
  smsSendBtn.disabled = true;
  try {
    const key = await commands.sendSmsCode(tel, await passCaptcha());
    smsCaptchaKey = key;
    showToast('验证码已发送');
    startCountdown();
  } catch (error) {
    if (error !== CAPTCHA_ABORTED) {
      console.error('发送短信失败:', error);
      showToast(failureText('发送短信失败: ', error), 'error');
    }
    if (!smsCountdown) setIdle(smsSendBtn, '获取验证码');
  }
}

async function smsLogin() {
  const tel = smsPhone.value.trim();
  const code = smsCode.value.trim();
  if (!tel || !code) {
    showToast('请输入手机号和验证码', 'warning');
    return;
  }
  if (!smsCaptchaKey) {
    showToast('请先获取验证码', 'warning');
    return;
  }
  setWaiting(smsSubmit, '登录中...');
  try {
    if (await commands.smsLogin(tel, code, smsCaptchaKey)) {
      setIdle(smsSubmit, '登录');
      loginSucceeded(closeSmsDialog);
      return;
    }
    showToast('登录失败', 'error');
  } catch (error) {
    console.error('短信登录失败:', error);
    showToast(failureText('登录失败: ', error), 'error');
  }
  setIdle(smsSubmit, '登录');
}

document.getElementById('smsClose').addEventListener('click', closeSmsDialog);
smsSendBtn.addEventListener('click', sendSmsCode);
smsSubmit.addEventListener('click', smsLogin);

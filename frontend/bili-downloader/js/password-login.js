// Login by password: the captcha first, then the login; when the site wants the phone
// checked, the SMS dialog takes over.
import * as commands from './commands.js';
import { showToast } from './notices.js';
import { openDialog, closeDialog } from './dialogs.js';
import { loginSucceeded } from './login-state.js';
import { passCaptcha, CAPTCHA_ABORTED } from './captcha.js';
import { openSmsDialog } from './sms-login.js';

const { errorText, failureText, setWaiting, setIdle } = ToolPage;
const pwdDialog = document.getElementById('pwdDialog');
const pwdUsername = document.getElementById('pwdUsername');
const pwdPassword = document.getElementById('pwdPassword');
const pwdSubmit = document.getElementById('pwdSubmit');

export function openPasswordDialog() {
  pwdUsername.value = '';
  pwdPassword.value = '';
  setIdle(pwdSubmit, '登录');
  openDialog(pwdDialog);
  pwdUsername.focus();
}

// "NEED_SMS_VERIFY|<message>[|…]": the site wants the phone checked.
function smsVerifyMessage(text) {
  const parts = text.split('|');
  return parts[1] || '本次登录环境存在风险，需要使用手机号验证';
}

async function passwordLogin() {
  const username = pwdUsername.value.trim();
  const password = pwdPassword.value.trim();
  if (!username || !password) {
    showToast('请输入账号和密码', 'warning');
    return;
  }
  setWaiting(pwdSubmit, '登录中...');
  let passed;
  try {
    passed = await passCaptcha();
  } catch (error) {
    setIdle(pwdSubmit, '登录');
    if (error === CAPTCHA_ABORTED) return;
    console.error('安全验证失败:', error);
    showToast(failureText('登录失败: ', error), 'error');
    return;
  }
  try {
    if (await commands.passwordLogin(username, password, passed)) {
      loginSucceeded(() => closeDialog(pwdDialog));
      return;
    }
    showToast('登录失败', 'error');
  } catch (error) {
    const text = errorText(error);
    if (text.includes('NEED_SMS_VERIFY')) {
      closeDialog(pwdDialog);
      openSmsDialog(smsVerifyMessage(text));
    } else {
      console.error('密码登录失败:', error);
      showToast(failureText('登录失败: ', error), 'error');
    }
  }
  setIdle(pwdSubmit, '登录');
}

document.getElementById('pwdClose').addEventListener('click', () => closeDialog(pwdDialog));
pwdSubmit.addEventListener('click', passwordLogin);

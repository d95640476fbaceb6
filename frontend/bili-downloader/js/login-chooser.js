// The header's login button: logs out when logged in, else offers the three ways in.
import { showToast } from './notices.js';
import { openDialog, closeDialog } from './dialogs.js';
import { isLoggedIn, logout } from './login-state.js';
import { openQrDialog } from './qr-login.js';
import { openPasswordDialog } from './password-login.js';
import { openSmsDialog } from './sms-login.js';

const { isDesktop } = VelmoraPage;
const loginChooser = document.getElementById('loginChooser');

// Each way closes the chooser and opens its own dialog.
function offer(buttonId, open) {
  document.getElementById(buttonId).addEventListener('click', () => {
    closeDialog(loginChooser);
    open();
  });
}

document.getElementById('loginBtn').addEventListener('click', () => {
  if (isLoggedIn()) {
    logout();
    return;
  }
  if (!isDesktop) {
    showToast('请在桌面端使用此功能', 'warning');
    return;
  }
  openDialog(loginChooser);
});
document.getElementById('chooserClose').addEventListener('click', () => closeDialog(loginChooser));
offer('pwdMethodBtn', openPasswordDialog);
offer('smsMethodBtn', () => openSmsDialog('请输入手机号获取验证码登录'));
offer('qrMethodBtn', openQrDialog);

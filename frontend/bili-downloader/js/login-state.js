// The login as the header shows it: the chip, the button's text, logging out, and what a
// login does once it succeeds.
import * as commands from './commands.js';
import { showToast } from './notices.js';

const { isDesktop } = VelmoraPage;
const loginChip = document.getElementById('loginChip');
const loginBtn = document.getElementById('loginBtn');
let loggedIn = false;

export const isLoggedIn = () => loggedIn;

function showLoginState() {
  loginChip.textContent = loggedIn ? '已登录' : '未登录';
  loginChip.classList.toggle('logged-in', loggedIn);
  loginBtn.textContent = loggedIn ? '退出登录' : '登录B站';
}

export async function checkLogin() {
  if (isDesktop) {
    try {
      loggedIn = await commands.isLoggedIn();
    } catch (error) {
      console.error('检查登录状态失败:', error);
    }
  }
  showLoginState();
}

export async function logout() {
  try {
    await commands.logout();
    loggedIn = false;
    showLoginState();
    showToast('已退出登录');
  } catch (error) {
    console.error('退出登录失败:', error);
    showToast('退出登录失败', 'error');
  }
}

// close: takes the login's own dialog away.
export function loginSucceeded(close) {
  loggedIn = true;
  showLoginState();
  close();
  showToast('登录成功！');
  setTimeout(() => location.reload(), 1500);
}

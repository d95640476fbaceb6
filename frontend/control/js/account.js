// The account button: the signed-in user's name from the account service, or "登录";
// while the service is out of reach, the user last stored here.
const accountBtn = document.getElementById('accountBtn');

export const isSignedIn = () => accountBtn.dataset.loggedIn === 'true';

function showAccount(user) {
  if (user) {
    accountBtn.textContent = String(user.username == null ? '' : user.username);
    accountBtn.dataset.loggedIn = 'true';
  } else {
    accountBtn.textContent = '登录';
    accountBtn.dataset.loggedIn = 'false';
  }
}

export async function checkAuth() {
  try {
    const response = await fetch(getApiUrl(API_CONFIG.endpoints.checkAuth), { credentials: 'include' });
    const answer = await response.json();
    if (answer && answer.success === true && answer.isLoggedIn === true && answer.user && typeof answer.user === 'object') {
      showAccount(answer.user);
      localStorage.setItem('user', JSON.stringify(answer.user));
    } else {
      showAccount(null);
      localStorage.removeItem('user');
    }
  } catch (error) {
    console.error('检查登录状态失败:', error);
    const stored = localStorage.getItem('user');
    if (!stored) return;
    try {
      const user = JSON.parse(stored);
      if (user && typeof user === 'object') showAccount(user);
    } catch (e) {
      console.error('读取本地用户失败:', e);
    }
  }
}

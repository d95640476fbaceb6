// The frame the chosen page opens in over the home view (in a browser the page is opened
// instead), and the messages by which that page asks to go back.
import { showLoading, hideLoading } from './notices.js';

const { isDesktop } = VelmoraPage;
const header = document.getElementById('header');
const grid = document.getElementById('cardsGrid');

// onOpen(): before the frame covers the home view; onBack(): after the home view shows again.
export function createPageFrame({ onOpen, onBack }) {
  let pageFrame = null;

  function ensureFrame() {
    if (!pageFrame) {
      pageFrame = document.createElement('iframe');
      pageFrame.id = 'page-iframe';
      pageFrame.title = 'Velmora';
      document.body.appendChild(pageFrame);
    }
    return pageFrame;
  }

  function openPage(path) {
    showLoading();
    if (!isDesktop) {
      setTimeout(() => {
        location.href = '../' + path;
      }, 100);
      return;
    }
    setTimeout(() => {
      header.style.display = 'none';
      grid.style.display = 'none';
      onOpen();
      const frame = ensureFrame();
      frame.style.display = 'block';
      let settled = false;
      let latest = null;
      const settle = () => {
        if (settled) return;
        settled = true;
        clearTimeout(latest);
        hideLoading();
      };
      frame.onload = settle;
      frame.onerror = () => {
        settle();
        alert('页面加载失败，请重试');
      };
      frame.src = '../' + path;
      latest = setTimeout(settle, 3000);
    }, 100);
  }

  function goBack() {
    if (pageFrame) pageFrame.style.display = 'none';
    header.style.display = '';
    grid.style.display = '';
    onBack();
  }

  // Only the page in our own frame may steer it; anything else posting here is ignored.
  window.addEventListener('message', (event) => {
    if (!pageFrame || event.source !== pageFrame.contentWindow) return;
    const data = event.data;
    const action = data && typeof data === 'object' ? data.action : null;
    if (data === 'goBack' || data === '桌面端返回' || action === 'goBack') {
      goBack();
    } else if (action === 'goToAuth') {
      goBack();
      setTimeout(() => openPage('auth/index.html'), 100);
    }
  });

  return { openPage };
}

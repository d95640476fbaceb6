// The factory reset: a confirmation, then three words to type, then every local store of
// the pages is emptied and the program's configuration goes back to a blank wallpaper.
import * as commands from './commands.js';
import { showLoading, hideLoading } from './notices.js';

const { isDesktop } = VelmoraPage;
const CONFIRMATIONS = [
  { word: 'DELETE', prompt: (w) => '请输入 "' + w + '" 以确认删除所有数据' },
  { word: 'RESET', prompt: (w) => '请输入 "' + w + '" 以继续' },
  { word: 'CONFIRM', prompt: (w) => '最后一步：请输入 "' + w + '" 确认操作' },
];
const DATABASES = ['ClockMediaDB', 'VelmoraDB', 'VelmoraCache', 'VelmoraEditorDB'];
const resetConfirmDialog = document.getElementById('resetConfirmDialog');
const resetVerifyDialog = document.getElementById('resetVerifyDialog');
const verifyInput = document.getElementById('verifyInput');
let resetStep = 0;

function showVerifyStep() {
  const step = CONFIRMATIONS[resetStep];
  document.getElementById('verifyPrompt').textContent = step.prompt(step.word);
  verifyInput.value = '';
  verifyInput.placeholder = '请输入 ' + step.word;
  resetVerifyDialog.classList.add('open');
  verifyInput.focus();
}

function confirmVerifyStep() {
  const typed = verifyInput.value.trim().toUpperCase();
  if (typed !== CONFIRMATIONS[resetStep].word) {
    alert('输入错误，请重新输入');
    verifyInput.value = '';
    return;
  }
  resetStep += 1;
  if (resetStep < CONFIRMATIONS.length) {
    showVerifyStep();
    return;
  }
  resetVerifyDialog.classList.remove('open');
  resetStep = 0;
  performReset();
}

function deleteDatabase(name) {
  return new Promise((resolve) => {
    let request;
    try {
      request = indexedDB.deleteDatabase(name);
    } catch (error) {
      console.error('删除数据库失败:', name, error);
      resolve();
      return;
    }
    request.onsuccess = () => resolve();
    request.onerror = () => {
      console.error('删除数据库失败:', name, request.error);
      resolve();
    };
    // Another page still holds it open; the deletion completes once that page lets go.
    request.onblocked = () => resolve();
  });
}

async function performReset() {
  showLoading();
  try {
    localStorage.clear();
    for (const name of DATABASES) {
      await deleteDatabase(name);
    }
    if (isDesktop) {
      try {
        await commands.saveBlankWallpaper('dark');
      } catch (error) {
        console.error('保存默认配置失败:', error);
      }
    }
    setTimeout(() => location.reload(), 500);
  } catch (error) {
    console.error('还原失败:', error);
    alert('还原失败，请重试');
    hideLoading();
  }
}

export function openFactoryReset() {
  resetConfirmDialog.classList.add('open');
}

document.getElementById('resetConfirmCancel').addEventListener('click', () => {
  resetConfirmDialog.classList.remove('open');
});
document.getElementById('resetConfirmOk').addEventListener('click', () => {
  resetConfirmDialog.classList.remove('open');
  resetStep = 0;
  showVerifyStep();
});
document.getElementById('verifyCancel').addEventListener('click', () => {
  resetVerifyDialog.classList.remove('open');
  resetStep = 0;
});
document.getElementById('verifyConfirm').addEventListener('click', confirmVerifyStep);
verifyInput.addEventListener('keydown', (e) => {
  if (e.key === 'Enter') confirmVerifyStep();
});

// The wallpaper's mode in the header: the chip that names it (or the detected video) and
// the two buttons that switch the wallpaper window between them.
import * as commands from './commands.js';
import { state } from './state.js';
import { covered } from './loading-cover.js';

const { isDesktop } = VelmoraPage;
const { toast } = BiliPage;

export function renderMode() {
  const chip = document.getElementById('modeChip');
  chip.classList.remove('active', 'detected');
  if (state.detected) {
    chip.textContent = '检测到视频';
    chip.classList.add('detected');
  } else if (state.mode === 'normal') {
    chip.textContent = '普通模式';
    chip.classList.add('active');
  } else if (state.mode === 'interactive') {
    chip.textContent = '交互模式';
    chip.classList.add('active');
  } else {
    chip.textContent = '未开启';
  }
  document.getElementById('normalModeBtn').classList.toggle('active', state.mode === 'normal');
  document.getElementById('interactiveModeBtn').classList.toggle('active', state.mode === 'interactive');
}

// mode: "normal" or "interactive"; command: what switches the wallpaper window.
async function switchMode(mode, command, done, doneKind) {
  if (!state.featureOn) {
    toast.show('请先开启哔哩哔哩');
    return;
  }
  if (state.mode === mode) {
    toast.show(mode === 'normal' ? '已经是普通模式' : '已经是交互模式');
    return;
  }
  await covered(null, 500, '切换失败，请重试', async () => {
    if (!isDesktop) return;
    await command();
    state.mode = mode;
    renderMode();
    try {
      await commands.saveMode(mode);
    } catch (error) {
      console.error('保存模式失败:', error);
    }
    toast.show(done, doneKind);
  });
}

document.getElementById('normalModeBtn').addEventListener('click', () =>
  switchMode('normal', commands.disableInteraction, '已切换到普通模式，桌面图标可以访问'));
document.getElementById('interactiveModeBtn').addEventListener('click', () =>
  switchMode('interactive', commands.enableInteraction, '已切换到交互模式，可以直接在壁纸上操作', 'video'));

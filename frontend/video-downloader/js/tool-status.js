// The status box of the download tool, yt-dlp: looked for at load, fetched on request,
// its download's progress shown as the program reports it.
import * as commands from './commands.js';
import { showToast } from './notices.js';

const { isDesktop } = VelmoraPage;
const { el, errorText, failureText, setBusy, setIdle } = ToolPage;
const toolStatus = document.getElementById('toolStatus');
const toolTitle = document.getElementById('toolTitle');
const toolText = document.getElementById('toolText');
const toolProgress = document.getElementById('toolProgress');
const toolProgressFill = document.getElementById('toolProgressFill');
const toolProgressText = document.getElementById('toolProgressText');
const toolDownloadBtn = document.getElementById('toolDownloadBtn');
const TOOL_BUTTON = '下载视频下载工具 (约 10MB)';
// How the probe begins its answer when the installed tool is there but may not run.
const REFUSED = '已安装的 yt-dlp 未通过检查';
let toolReady = false;
let autoTitleShown = false;

export const isToolReady = () => toolReady;

// state: "checking" | "ready" | "error"; busy puts a spinner before the title.
function toolLook(state, title, text, busy) {
  toolStatus.className = 'section tool-status ' + state;
  toolTitle.replaceChildren();
  if (busy) toolTitle.appendChild(el('span', 'spinner'));
  toolTitle.appendChild(document.createTextNode(title));
  toolText.textContent = text;
}

function showReady(version) {
  toolReady = true;
  toolLook('ready', '✅ yt-dlp 已就绪', '版本: ' + version + '，支持 1000+ 视频网站');
  toolDownloadBtn.hidden = true;
  toolProgress.hidden = true;
  toolProgressFill.style.width = '100%';
}

export async function checkTool() {
  if (!isDesktop) {
    toolLook('checking', '桌面端功能', '请在 Velmora 桌面版中使用此功能');
    return;
  }
  toolLook('checking', '正在检查 yt-dlp...', '请稍候，正在检测视频下载工具是否可用...', true);
  try {
    showReady(await commands.toolVersion());
  } catch (error) {
    console.error('检查 yt-dlp 失败:', error);
    toolReady = false;
    const why = errorText(error);
    if (why.startsWith(REFUSED)) {
      toolLook('error', '❌ 视频下载工具需要重新下载', why + '，请点击下方按钮重新下载');
    } else {
      toolLook('error', '❌ 未找到视频下载工具', '首次使用需要下载 yt-dlp（约 10MB），请点击下方按钮下载');
    }
    setIdle(toolDownloadBtn, TOOL_BUTTON);
    toolDownloadBtn.hidden = false;
  }
}

async function fetchTool() {
  setBusy(toolDownloadBtn, '正在下载...');
  toolDownloadBtn.hidden = true;
  toolProgressFill.style.width = '0%';
  toolProgressText.textContent = '准备下载...';
  toolProgress.hidden = false;
  autoTitleShown = false;
  toolLook('checking', '正在下载 yt-dlp...', '正在下载视频下载工具，请稍候...', true);
  try {
    showReady(await commands.fetchTool());
    showToast('yt-dlp 下载成功！', 'success');
  } catch (error) {
    console.error('下载 yt-dlp 失败:', error);
    toolReady = false;
    setIdle(toolDownloadBtn, TOOL_BUTTON);
    toolDownloadBtn.hidden = false;
    toolProgress.hidden = true;
    toolLook('error', '❌ 下载失败', failureText('下载失败: ', error) + '，请重试');
    showToast(failureText('下载失败: ', error), 'error');
  }
}

export function onToolProgress(payload) {
  const progress = Number(payload && payload.progress);
  toolProgress.hidden = false;
  toolProgressFill.style.width = Math.max(0, Math.min(100, progress)) + '%';
  toolProgressText.textContent = String(payload && payload.message != null ? payload.message : '');
  if (progress > 0 && progress < 100 && !autoTitleShown) {
    autoTitleShown = true;
    toolTitle.replaceChildren(el('span', 'spinner'), document.createTextNode('正在自动下载 yt-dlp...'));
  }
}

toolDownloadBtn.addEventListener('click', fetchTool);

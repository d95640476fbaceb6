// The loading cover over the page while a step runs.
const { toast } = BiliPage;
const cover = document.getElementById('loading');
const coverText = document.getElementById('loadingText');

function showLoading(text) {
  coverText.textContent = text || '正在处理...';
  cover.classList.add('show');
}

function hideLoadingAfter(ms) {
  setTimeout(() => {
    cover.classList.remove('show');
    coverText.textContent = '正在处理...';
  }, ms);
}

// One step behind the loading cover: the cover shows `text`, `work` runs, a failure
// is logged and shown as `failure` (a text, or a function of the error giving one),
// and the cover goes `delay` ms after the end.
export async function covered(text, delay, failure, work) {
  showLoading(text);
  try {
    await work();
  } catch (error) {
    const shown = typeof failure === 'function' ? failure(error) : failure;
    // A text worked out from the error already says all the error says.
    if (typeof failure === 'function') console.error(shown);
    else console.error(shown, error);
    toast.show(shown);
  }
  hideLoadingAfter(delay);
}

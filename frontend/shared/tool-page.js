// What the video tool pages share in their scripts: elements whose text always goes in as
// text, the text of a command failure, why a download task failed, a button's busy and
// idle looks, and a wait.
const ToolPage = (function () {
  'use strict';

  function el(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined && text !== null) node.textContent = String(text);
    return node;
  }

  // Command failures arrive as plain texts, the program's own sentences. Anything else was
  // thrown by the engine or a library in its own words ("Cannot read properties of null"):
  // it has no text to show, only the console's.
  function errorText(error) {
    return typeof error === 'string' ? error : '';
  }

  // The page's prefix and a command's failure. Many failures already name their step
  // ("登录失败: …", "删除文件失败: …"); where that is the page's step, or a closer or wider
  // name of it ("删除文件" for "删除", "获取二维码" for "重新获取二维码"), the page's prefix
  // would only say it twice, so such a failure is shown as it stands. A failure without a
  // text of the program's is the page's sentence alone ("解析失败").
  function failureText(prefix, error) {
    const text = errorText(error);
    if (!text) return prefix.replace(/:\s*$/, '');
    const own = /^([^:\s]{1,20})失败: /.exec(text);
    const step = prefix.replace(/失败: $/, '');
    if (own && (own[1].startsWith(step) || step.endsWith(own[1]))) return text;
    return prefix + text;
  }

  // Why a download task failed: the text its error status carries ({"Error": text}), or
  // the task's error field.
  function taskFailure(task) {
    if (task.status && typeof task.status === 'object') return String(task.status.Error ?? task.error ?? '');
    return String(task.error ?? '');
  }

  // Disabled, with a spinner before the text.
  function setBusy(button, text) {
    button.disabled = true;
    button.replaceChildren(el('span', 'spinner'), document.createTextNode(text));
  }

  // Disabled, with the text alone.
  function setWaiting(button, text) {
    button.disabled = true;
    button.textContent = text;
  }

  function setIdle(button, text) {
    button.disabled = false;
    button.textContent = text;
  }

  function delay(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
  }

  return Object.freeze({ el, errorText, failureText, taskFailure, setBusy, setWaiting, setIdle, delay });
})();

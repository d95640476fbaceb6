// A save button reads "已保存!" for 1.5 s, then its own text again.
const savedTimers = new Map();

export function flashSaved(button, text) {
  clearTimeout(savedTimers.get(button));
  button.textContent = '已保存!';
  button.classList.add('saved');
  savedTimers.set(button, setTimeout(() => {
    button.textContent = text;
    button.classList.remove('saved');
  }, 1500));
}

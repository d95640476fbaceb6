// What every part of the page reaches for: its elements, its stored settings, its theme.
export const byId = (id) => document.getElementById(id);
export const stored = (key) => localStorage.getItem(key);
export const store = (key, value) => localStorage.setItem(key, value);
export const pad = (n) => String(n).padStart(2, '0');
export const theme = PageTheme.create();

// Timers of one animated sequence; a new sequence cancels what is left of the last one,
// so that two redraws never run into each other.
export function sequence() {
  const timers = [];
  return {
    at(ms, fn) {
      timers.push(setTimeout(fn, ms));
    },
    cancel() {
      timers.forEach(clearTimeout);
      timers.length = 0;
    },
  };
}

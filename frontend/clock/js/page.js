// What every part of the page reaches for: its elements and its stored settings.
export const byId = (id) => document.getElementById(id);
export const stored = (key) => localStorage.getItem(key);
export const store = (key, value) => localStorage.setItem(key, value);

// What the player shows besides a wallpaper: the empty state with its text, the loading
// cover, and the wallpaper's theme.
const emptyState = document.getElementById('emptyState');
const emptyText = document.getElementById('emptyText');
const loading = document.getElementById('loading');

export function showEmptyState(text) {
  emptyText.textContent = text;
  emptyState.classList.remove('hidden');
}

export function hideEmptyState() {
  emptyState.classList.add('hidden');
}

export function showLoading(shown) {
  loading.classList.toggle('hidden', !shown);
}

export function setTheme(theme) {
  if (theme === 'dark') document.documentElement.setAttribute('data-theme', 'dark');
  else document.documentElement.removeAttribute('data-theme');
}

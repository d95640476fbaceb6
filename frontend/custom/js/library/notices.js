// What the library tells the user: the toast and the loading cover.
const toast = PageToast.create({ className: 'toast', duration: 3000 });
const loadingOverlay = document.getElementById('loadingOverlay');

export function showToast(text, kind) {
  toast.show(text, kind);
}

export function showLoading(shown) {
  loadingOverlay.classList.toggle('show', shown);
}

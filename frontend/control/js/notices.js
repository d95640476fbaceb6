// The short notice at the top of the page and the loading cover over it.
const toast = PageToast.create({ id: 'toast', fade: 300 });
const loadingOverlay = document.getElementById('loadingOverlay');

export const showToast = (text) => toast.show(text);

export function showLoading() {
  loadingOverlay.classList.add('show');
}

export function hideLoading() {
  loadingOverlay.classList.remove('show');
}

// The short notice at the foot of the page: success (the default), warning or error.
const toast = PageToast.create({ className: 'toast', duration: 3000, fade: 300 });

export function showToast(text, kind) {
  toast.show(text, kind || 'success');
}

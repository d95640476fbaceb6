// The editor's toast.
const toast = PageToast.create({ className: 'toast', duration: 2000 });

export function showToast(text) {
  toast.show(text);
}

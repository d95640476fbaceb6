// The page's dialogs are shown by their "show" class.
export function openDialog(dialog) {
  dialog.classList.add('show');
}

export function closeDialog(dialog) {
  dialog.classList.remove('show');
}

// The page's dialogs are shown by their "show" class, and the questions it asks before
// something is removed.
export function openDialog(dialog) {
  dialog.classList.add('show');
}

export function closeDialog(dialog) {
  dialog.classList.remove('show');
}

// The program's confirmation, titled and marked as a warning, or the browser's when that
// one fails or the page runs in a browser.
export async function confirmAction(message) {
  if (!VelmoraPage.isDesktop) return window.confirm(message);
  try {
    return await VelmoraPage.confirm(message, { title: '确认', kind: 'warning' });
  } catch (error) {
    console.error('确认对话框失败:', error);
    return window.confirm(message);
  }
}

/* global CustomPages */
// The project: its name (shown as the title, asked for by the name dialog before the first
// save) and the cache record it was opened from.
const { openModal, closeModal } = CustomPages;
const editorTitle = document.getElementById('editorTitle');
const nameDialog = document.getElementById('nameDialog');
const nameInput = document.getElementById('projectNameInput');
let projectName = '';
let editKey = null;
let nameWaiter = null;

export const currentName = () => projectName;
export const currentEditKey = () => editKey;

export function setEditKey(key) {
  editKey = key;
}

export function setProjectName(name) {
  projectName = name;
  editorTitle.textContent = name;
}

// Resolves with the name, or null when the dialog is cancelled.
function showProjectNameDialog() {
  if (nameWaiter) nameWaiter(null);
  nameInput.value = projectName;
  openModal(nameDialog);
  nameInput.focus();
  nameInput.select();
  return new Promise((resolve) => {
    nameWaiter = resolve;
  });
}

function confirmName() {
  const name = nameInput.value.trim();
  if (!name) {
    alert('请输入项目名称');
    return;
  }
  setProjectName(name);
  closeModal(nameDialog);
  const waiter = nameWaiter;
  nameWaiter = null;
  if (waiter) waiter(name);
}

function cancelName() {
  closeModal(nameDialog);
  const waiter = nameWaiter;
  nameWaiter = null;
  if (waiter) waiter(null);
}

export async function ensureName() {
  return projectName || showProjectNameDialog();
}

export function wireNameDialog() {
  document.getElementById('nameConfirm').addEventListener('click', confirmName);
  document.getElementById('nameCancel').addEventListener('click', cancelName);
  nameInput.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') confirmName();
    else if (e.key === 'Escape') cancelName();
  });
}

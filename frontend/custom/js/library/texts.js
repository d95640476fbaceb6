// How the library writes sizes, dates and the names of imported files.
export const UNNAMED = '未命名项目';

export function formatFileSize(bytes) {
  const n = Number(bytes);
  if (!Number.isFinite(n) || n <= 0) return '0 B';
  const units = ['B', 'KB', 'MB', 'GB'];
  const i = Math.min(units.length - 1, Math.max(0, Math.floor(Math.log(n) / Math.log(1024))));
  return parseFloat((n / Math.pow(1024, i)).toFixed(2)) + ' ' + units[i];
}

export function formatDate(text) {
  const date = new Date(text);
  if (Number.isNaN(date.getTime())) return String(text === undefined || text === null ? '' : text);
  return date.toLocaleDateString('zh-CN', { year: 'numeric', month: 'long', day: 'numeric' });
}

export function formatSavedAt(text) {
  const date = new Date(text);
  if (Number.isNaN(date.getTime())) return '';
  const two = (n) => String(n).padStart(2, '0');
  return `${date.getMonth() + 1}月${date.getDate()}日 ${two(date.getHours())}:${two(date.getMinutes())}`;
}

// The stored name of an imported file: its name without the first ".velmora".
export function projectNameOf(fileName) {
  return String(fileName).replace('.velmora', '') || UNNAMED;
}

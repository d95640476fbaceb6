// The word check a formation passes before it is stored, and the gate's texts. The code
// runs sandboxed either way; the check keeps code that reaches for the page out of the
// store and tells its author why.
const FORBIDDEN = [
  ['document', /\bdocument\b/],
  ['window', /\bwindow\b/],
  ['fetch', /\bfetch\b/],
  ['XMLHttpRequest', /\bXMLHttpRequest\b/],
  ['WebSocket', /\bWebSocket\b/],
  ['eval()', /\beval\s*\(/],
  ['new Function()', /\bnew\s+Function\s*\(/],
  ['import()', /\bimport\s*\(/],
  ['require()', /\brequire\s*\(/],
  ['process', /\bprocess\b/],
  ['__proto__', /__proto__/],
  ['.prototype', /\.prototype/],
  ...['globalThis', 'self', 'location', 'navigator', 'localStorage', 'sessionStorage', 'indexedDB', 'crypto', 'setTimeout', 'setInterval']
    .map((word) => [word, new RegExp('\\b' + word + '\\b')]),
  ...['alert', 'confirm', 'prompt'].map((word) => [word + '()', new RegExp('\\b' + word + '\\s*\\(')]),
];

// The label of the first forbidden pattern the code contains, or null.
export function forbiddenLabel(code) {
  const hit = FORBIDDEN.find(([, pattern]) => pattern.test(code));
  return hit ? hit[0] : null;
}

export const EMPTY_REASON = 'Code cannot be empty.';

export function forbiddenReason(label) {
  return '🚫 Forbidden keyword detected: `' + label + '`\n\n' +
    'Only the simulation API is allowed:\n' +
    '  target, color, i, count, time, THREE, Math,\n' +
    '  addControl(), setInfo(), annotate()';
}

export function dryRunReason(message) {
  return '❌ Code Error (simulation cannot run):\n\n' + message + '\n\nFix the error before saving or publishing.';
}

'use strict';
// Finds CSS (and a few HTML) features that the engine inside the program, Chromium 102, does
// not have. Scans every style sheet, <style> block and style attribute of the front-end.
// Usage: node lint/css-features.js [folder]   (default: the front-end folder)
const fs = require('node:fs');
const path = require('node:path');

// A declaration of one of these properties (not a selector that happens to hold the word).
const property = (names) => new RegExp(`(?:^|[{;])\\s*(?:${names})\\s*:`);

// [what, first Chrome version, test on the CSS text with comments and strings blanked]
const CSS_FEATURES = [
  [':has()', 105, /:has\(/],
  ['color-mix()', 111, /\bcolor-mix\(/],
  ['light-dark()', 123, /\blight-dark\(/],
  ['container queries', 105, /@container\b/],
  ['container properties', 105, property('container|container-type|container-name')],
  ['container query units', 105, /\d(cqw|cqh|cqi|cqb|cqmin|cqmax)\b/],
  ['dynamic viewport units', 108, /\d(dvh|svh|lvh|dvw|svw|lvw|dvb|svb|lvb|dvi|svi|lvi|dvmin|dvmax|svmin|svmax|lvmin|lvmax)\b/],
  ['line-height units', 109, /\d(r?lh)\b/],
  ['@scope', 118, /@scope\b/],
  ['@starting-style', 117, /@starting-style\b/],
  ['subgrid', 117, /\bsubgrid\b/],
  ['text-wrap', 114, property('text-wrap|text-wrap-style|text-wrap-mode')],
  ['individual transform properties', 104, property('translate|rotate|scale')],
  ['media query range syntax', 104, /@media[^{]*\([^)]*[<>]/],
  [':nth-child(… of S)', 111, /:nth-(last-)?child\([^)]*\bof\b/],
  ['linear() easing', 113, /(^|[^-\w])linear\(/],
  ['scroll-driven animations', 115, property('animation-timeline|view-timeline|view-timeline-name|scroll-timeline|scroll-timeline-name')],
  ['view transitions', 111, /@view-transition\b/],
  ['view-transition-name', 111, property('view-transition-name')],
  ['anchor positioning', 125, property('anchor-name|position-anchor|position-area')],
  ['lab(), lch(), oklab(), oklch()', 111, /\b(ok)?(lab|lch)\(/],
  ['CSS math round(), mod(), rem()', 125, /(^|[^-\w])(round|mod|rem)\(/],
  [':user-valid, :user-invalid', 119, /:user-(valid|invalid)\b/],
  ['field-sizing', 123, property('field-sizing')],
  [':popover-open', 114, /:popover-open\b/],
  ['interpolate-size', 129, property('interpolate-size')],
];

const HTML_FEATURES = [
  ['popover attribute', 114, /<[a-z][^>]*\spopover(\s|=|>)/i],
  ['<search> element', 118, /<search[\s>]/i],
  ['dialog closedby', 134, /<dialog[^>]*\sclosedby/i],
];

// Replaces comments and the insides of strings by blanks, keeping offsets and line breaks.
function blank(css) {
  return css.replace(/\/\*[\s\S]*?\*\/|"(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*'/g, (m) =>
    m[0] === '/' ? m.replace(/[^\n]/g, ' ') : m[0] + m.slice(1, -1).replace(/[^\n]/g, ' ') + m[m.length - 1],
  );
}

// Offsets of '{' that open a block inside a style rule (CSS nesting). At-rules (@media,
// @supports, @keyframes, …) may hold blocks; a style rule may hold only declarations.
function nestingOffsets(css) {
  const found = [];
  const stack = []; // 'rule' | 'at' | 'keyframes'
  let preludeStart = 0;
  for (let i = 0; i < css.length; i++) {
    const ch = css[i];
    if (ch === '{') {
      const prelude = css.slice(preludeStart, i).trim();
      const parent = stack[stack.length - 1];
      let kind;
      if (prelude.startsWith('@')) kind = /^@(-\w+-)?keyframes\b/.test(prelude) ? 'keyframes' : 'at';
      else kind = parent === 'keyframes' ? 'keyframe' : 'rule';
      if (parent === 'rule' || parent === 'keyframe') found.push(i);
      stack.push(kind);
      preludeStart = i + 1;
    } else if (ch === '}') {
      stack.pop();
      preludeStart = i + 1;
    } else if (ch === ';') {
      preludeStart = i + 1;
    }
  }
  return found;
}

function lineOf(text, offset) {
  return text.slice(0, offset).split('\n').length;
}

// Problems in one CSS text: [{offset, what, version}]
function checkCss(css) {
  const text = blank(css);
  const problems = nestingOffsets(text).map((offset) => ({ offset, what: 'CSS nesting', version: 112 }));
  for (const [what, version, re] of CSS_FEATURES) {
    const g = new RegExp(re.source, re.flags.includes('g') ? re.flags : re.flags + 'g');
    let m;
    while ((m = g.exec(text))) {
      problems.push({ offset: m.index, what, version });
      if (m[0] === '') g.lastIndex++;
    }
  }
  return problems.sort((a, b) => a.offset - b.offset);
}

// Problems in one file (a style sheet or a page): [{line, what, version}]
function checkFile(file, content) {
  const problems = [];
  const addCss = (css, base) => {
    for (const p of checkCss(css)) problems.push({ line: lineOf(content, base + p.offset), what: p.what, version: p.version });
  };
  if (file.endsWith('.css')) {
    addCss(content, 0);
  } else if (/\.html?$/.test(file)) {
    const styleBlock = /<style[^>]*>([\s\S]*?)<\/style>/gi;
    let m;
    while ((m = styleBlock.exec(content))) addCss(m[1], m.index + m[0].indexOf(m[1]));
    const styleAttr = /\sstyle\s*=\s*("([^"]*)"|'([^']*)')/gi;
    while ((m = styleAttr.exec(content))) {
      const value = m[2] !== undefined ? m[2] : m[3];
      addCss(`x{${value}}`, m.index + m[0].indexOf(value) - 2);
    }
    const markup = content.replace(/<(script|style)[^>]*>[\s\S]*?<\/\1>/gi, (s) => s.replace(/[^\n]/g, ' '));
    for (const [what, version, re] of HTML_FEATURES) {
      const g = new RegExp(re.source, 'g' + re.flags);
      while ((m = g.exec(markup))) problems.push({ line: lineOf(content, m.index), what, version });
    }
  }
  return problems.sort((a, b) => a.line - b.line);
}

function walk(dir) {
  const out = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    if (entry.name === 'node_modules' || entry.name.startsWith('.')) continue;
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) out.push(...walk(full));
    else if (/\.(css|html?)$/.test(entry.name)) out.push(full);
  }
  return out;
}

function main() {
  const root = path.resolve(process.argv[2] || path.join(__dirname, '../../../frontend'));
  let count = 0;
  for (const file of walk(root)) {
    for (const p of checkFile(file, fs.readFileSync(file, 'utf8'))) {
      console.error(`${path.relative(root, file)}:${p.line}: ${p.what} needs Chrome ${p.version}; the program runs Chrome 102`);
      count++;
    }
  }
  if (count > 0) {
    console.error(`${count} feature(s) newer than Chrome 102`);
    process.exit(1);
  }
}

if (require.main === module) main();

module.exports = { checkCss, checkFile };

'use strict';
// The checks that keep the pages within what the program's engine (Chromium 102) offers.
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { ESLint } = require('eslint');
const { checkCss, checkFile } = require('../lint/css-features');

const found = (css) => checkCss(css).map((p) => p.what);

describe('CSS feature check', () => {
  const NEWER = [
    ['.a { .b { color: red; } }', 'CSS nesting'],
    ['.a { &:hover { color: red; } }', 'CSS nesting'],
    ['@media (max-width: 600px) { .a { color: red; .b { color: blue; } } }', 'CSS nesting'],
    ['.card:has(img) { padding: 0; }', ':has()'],
    ['.a { color: color-mix(in srgb, red 50%, blue); }', 'color-mix()'],
    ['@container (min-width: 400px) { .a { color: red; } }', 'container queries'],
    ['.a { container-type: inline-size; }', 'container properties'],
    ['.a { width: 50cqw; }', 'container query units'],
    ['.a { height: 100dvh; }', 'dynamic viewport units'],
    ['.a { translate: 10px 0; }', 'individual transform properties'],
    ['@media (width >= 600px) { .a { color: red; } }', 'media query range syntax'],
    ['.a { color: oklch(70% 0.1 200); }', 'lab(), lch(), oklab(), oklch()'],
    ['.a { text-wrap: balance; }', 'text-wrap'],
    ['li:nth-child(2 of .x) { color: red; }', ':nth-child(… of S)'],
    ['.a { transition-timing-function: linear(0, 1); }', 'linear() easing'],
    ['.a { color: light-dark(#000, #fff); }', 'light-dark()'],
  ];
  for (const [css, what] of NEWER) {
    it(`finds ${what} in ${css}`, () => {
      assert.ok(found(css).includes(what), JSON.stringify(found(css)));
    });
  }

  const FINE = [
    '@media (max-width: 600px) { .a { color: red; } } @supports (display: grid) { .b { display: grid; } }',
    '@keyframes k { 0%, 50% { opacity: 0; } to { opacity: 1; } }',
    '.a { transform: translate(10px) scale(1.05) rotate(3deg); }',
    '.container:hover, .scale:focus, .text-wrap:hover { color: red; }',
    '/* .a:has(b) { .c { } } */ .a { content: ":has(x) { }"; }',
    '.a { background: linear-gradient(#fff, #000); inset: 0; gap: 8px; aspect-ratio: 1; font-size: 1rem; width: min(420px, 92vw); }',
    ':is(.a, .b):where(.c) { accent-color: red; } .d:focus-visible { outline: 0; }',
  ];
  for (const css of FINE) {
    it(`passes ${css}`, () => {
      assert.deepEqual(found(css), []);
    });
  }

  it('reads style blocks and style attributes of a page and gives their lines', () => {
    const page = '<html>\n<style>\n.a { color: red; }\n.b:has(i) { }\n</style>\n<div style="height: 10svh"></div>\n<div popover>x</div>\n<script>const s = ".a:has(b)";</script>\n</html>';
    assert.deepEqual(checkFile('p.html', page).map((p) => [p.line, p.what]), [
      [4, ':has()'],
      [6, 'dynamic viewport units'],
      [7, 'popover attribute'],
    ]);
  });
});

describe('script lint', () => {
  const frontend = path.resolve(__dirname, '../../../frontend');
  const lint = async (code, name) => {
    const eslint = new ESLint({ cwd: frontend, overrideConfigFile: path.join(__dirname, '../eslint.config.js') });
    const [result] = await eslint.lintText(code, { filePath: path.join(frontend, name) });
    return result.messages.map((m) => m.ruleId || 'parse');
  };

  it('finds newer APIs in the inline scripts of a page', async () => {
    const page = '<html><body><script>\nconst a = [2, 1].toSorted();\nAbortSignal.timeout(5);\nObject.groupBy([], (x) => x);\n</script></body></html>';
    const rules = await lint(page, 'probe.html');
    assert.ok(rules.includes('engine/no-newer-builtins'), rules.join());
    assert.equal(rules.filter((r) => r === 'engine/no-newer-builtins').length, 3);
  });

  it('refuses syntax newer than ES2022 and unknown names', async () => {
    assert.deepEqual(await lint('const re = /a/v;\n', 'probe.js'), ['parse']);
    assert.deepEqual(await lint('notDefinedAnywhere();\n', 'probe.js'), ['no-undef']);
  });

  it('passes what Chrome 102 has', async () => {
    const code = 'const a = [1, 2].at(-1) ?? structuredClone({});\nlet b = null;\nb ||= Object.hasOwn({}, "x");\nclass C { #p = 1; static { } }\nfetch("x").then((r) => r.json());\n';
    assert.deepEqual(await lint(code, 'probe.js'), []);
  });
});

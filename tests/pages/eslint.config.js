'use strict';
// Lints the front-end against the engine inside the program (Chromium 102): web and ES APIs
// through eslint-plugin-compat, syntax through the parser's ES2022 level, and prototype
// methods the compat data cannot see on untyped values through a rule of our own.
const compat = require('eslint-plugin-compat');
const html = require('eslint-plugin-html');
const globals = require('globals');
const fs = require('node:fs');
const path = require('node:path');

// Module scripts are linted as modules: pages with a <script type="module"> and script
// files with a top-level import or export (the lint runs inside frontend/).
const FRONTEND = path.resolve(__dirname, '../../frontend');
function moduleFiles(dir = FRONTEND, found = []) {
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    if (entry.name === 'node_modules' || entry.name === 'vendor') continue;
    const file = path.join(dir, entry.name);
    if (entry.isDirectory()) moduleFiles(file, found);
    else if (/\.html?$/.test(entry.name) || entry.name.endsWith('.js')) {
      const text = fs.readFileSync(file, 'utf8');
      const isModule = entry.name.endsWith('.js')
        ? /^\s*(import|export)\b/m.test(text)
        : /<script[^>]*\btype=["']?module\b/i.test(text);
      if (isModule) found.push(path.relative(FRONTEND, file).split(path.sep).join('/'));
    }
  }
  return found;
}
const MODULES = moduleFiles();

// Methods newer than Chromium 102, called on values whose type a linter cannot know.
const NEWER_METHODS = {
  toSorted: 110,
  toReversed: 110,
  toSpliced: 110,
  isWellFormed: 111,
  toWellFormed: 111,
  symmetricDifference: 122,
  isSubsetOf: 122,
  isSupersetOf: 122,
  isDisjointFrom: 122,
  checkVisibility: 105,
  showPopover: 114,
  hidePopover: 114,
  togglePopover: 114,
  setHTMLUnsafe: 124,
};
const NEWER_STATICS = {
  'Object.groupBy': 117,
  'Map.groupBy': 117,
  'Promise.withResolvers': 119,
  'Array.fromAsync': 121,
  'AbortSignal.timeout': 103,
  'AbortSignal.any': 116,
  'URL.canParse': 120,
  'URL.parse': 126,
  'Iterator.from': 122,
  'document.startViewTransition': 111,
  'navigator.gpu': 113,
};

// Only the tables' own entries: toString, valueOf or hasOwnProperty are not newer methods.
const own = (table, key) => Object.prototype.hasOwnProperty.call(table, key);

const engine = {
  rules: {
    'no-newer-builtins': {
      meta: { type: 'problem', schema: [] },
      create(context) {
        return {
          MemberExpression(node) {
            if (node.computed || node.property.type !== 'Identifier') return;
            const name = node.property.name;
            if (node.object.type === 'Identifier') {
              const full = `${node.object.name}.${name}`;
              if (own(NEWER_STATICS, full)) {
                context.report({ node, message: `${full} needs Chrome ${NEWER_STATICS[full]}; the program runs Chrome 102` });
                return;
              }
            }
            if (own(NEWER_METHODS, name) && node.parent.type === 'CallExpression' && node.parent.callee === node) {
              context.report({ node, message: `.${name}() needs Chrome ${NEWER_METHODS[name]}; the program runs Chrome 102` });
            }
          },
        };
      },
    },
  },
};

module.exports = [
  {
    // The shipped library copies are the pinned packages' own files, checked byte for byte.
    ignores: ['**/node_modules/**', '**/*.min.js', 'vendor/**'],
  },
  {
    files: ['**/*.html', '**/*.htm', '**/*.js'],
    plugins: { compat, html, engine },
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'script',
      globals: {
        ...globals.browser,
        module: 'readonly',
        // from shared/api-config.js, which the account pages load
        API_CONFIG: 'readonly',
        getApiUrl: 'readonly',
        apiFetch: 'readonly',
        api: 'readonly',
        // the shared page scripts under shared/
        VelmoraPage: 'readonly',
        PageTheme: 'readonly',
        PageToast: 'readonly',
        PageSettings: 'readonly',
        WeatherService: 'readonly',
        PageColors: 'readonly',
        ColorPicker: 'readonly',
        BackgroundMedia: 'readonly',
        PageGuard: 'readonly',
        SettingsPage: 'readonly',
        ToolPage: 'readonly',
        FitText: 'readonly',
        AccountPage: 'readonly',
        BiliPage: 'readonly',
        PageAddress: 'readonly',
        PageErrors: 'readonly',
        // the pinned libraries under vendor/
        jQuery: 'readonly',
        $: 'readonly',
        FlipClock: 'readonly',
        qrcode: 'readonly',
      },
    },
    settings: { browsers: ['chrome 102'], lintAllEsApis: true },
    rules: {
      'compat/compat': 'error',
      'engine/no-newer-builtins': 'error',
      'no-undef': 'error',
    },
  },
  ...(MODULES.length ? [{ files: MODULES, languageOptions: { sourceType: 'module' } }] : []),
];

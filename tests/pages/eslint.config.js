'use strict';
// Lints the front-end against the engine inside the program (Chromium 102): web and ES APIs
// through eslint-plugin-compat, syntax through the parser's ES2022 level, and prototype
// methods the compat data cannot see on untyped values through a rule of our own.
const compat = require('eslint-plugin-compat');
const html = require('eslint-plugin-html');
const globals = require('globals');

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
              if (NEWER_STATICS[full]) {
                context.report({ node, message: `${full} needs Chrome ${NEWER_STATICS[full]}; the program runs Chrome 102` });
                return;
              }
            }
            if (NEWER_METHODS[name] && node.parent.type === 'CallExpression' && node.parent.callee === node) {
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
    ignores: ['**/node_modules/**', '**/*.min.js'],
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
      },
    },
    settings: { browsers: ['chrome 102'], lintAllEsApis: true },
    rules: {
      'compat/compat': 'error',
      'engine/no-newer-builtins': 'error',
      'no-undef': 'error',
    },
  },
];

// The failures a page shows are sentences of its own. A command of the program fails with its
// own sentence (a plain text) and is shown as it stands; a page raises its own sentence as a
// PageError; whatever else failed (the engine's "Failed to fetch", a JSON parser's
// SyntaxError, a storage DOMException, a library's Error) is shown as the sentence the page
// has for that step, and its detail goes to the console.
//
//   PageErrors.error(text)            an Error whose text the user may see (named "PageError",
//                                     which holds across frames and workers)
//   PageErrors.shown(error, fallback) the text to show for a failure: the command's or the
//                                     page's own sentence, else `fallback`
//   PageErrors.pageOnly(error, fallback)
//                                     the same for a step that uses the framework's file or
//                                     dialog calls, whose refusals are its English texts
//                                     naming paths: only the page's own sentence, else
//                                     `fallback`
const PageErrors = (function () {
  'use strict';
  const NAME = 'PageError';

  function error(text) {
    const made = new Error(String(text));
    made.name = NAME;
    return made;
  }

  function pageOnly(failure, fallback) {
    if (failure && failure.name === NAME && failure.message) return String(failure.message);
    console.error(fallback, failure);
    return fallback;
  }

  function shown(failure, fallback) {
    if (typeof failure === 'string' && failure !== '') return failure;
    return pageOnly(failure, fallback);
  }

  return Object.freeze({ error, shown, pageOnly });
})();

if (typeof module !== 'undefined' && module.exports) {
  module.exports = { PageErrors };
}

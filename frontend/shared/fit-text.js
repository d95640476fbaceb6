// Numbers and lines of text that keep to their box: drawn at their own size, and smaller,
// never larger, where that size would run into a neighbour or past the box's edge.
const FitText = (function () {
  'use strict';

  // How far the node's line must shrink to take no more than width x height px: 1 when
  // it fits (or the box has no size yet, as before the node is shown), else below 1.
  function ratio(node, width, height) {
    const w = node.scrollWidth;
    const h = node.scrollHeight;
    let r = 1;
    if (width > 0 && w > width) r = Math.min(r, width / w);
    if (height > 0 && h > height) r = Math.min(r, height / h);
    return r;
  }

  // Sets the largest font size up to `size` px at which the line fits, and returns it.
  // Letter spacing and rounding do not shrink with the font, so each estimate is measured
  // again and lowered until the line fits.
  function shrink(node, size, width, height) {
    let fitted = size;
    node.style.fontSize = fitted + 'px';
    for (let step = 0; step < 6; step++) {
      const r = ratio(node, width, height);
      if (r >= 1 || fitted <= 1) break;
      fitted = Math.max(1, Math.floor(fitted * r * 10) / 10 - (step > 0 ? 0.5 : 0));
      node.style.fontSize = fitted + 'px';
    }
    return fitted;
  }

  // The width and height inside an element's padding.
  function innerSize(box) {
    const style = getComputedStyle(box);
    return {
      width: box.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight),
      height: box.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom),
    };
  }

  // Calls fit now and whenever one of the watched elements is resized, until node leaves
  // the page.
  function refitOnResize(node, watched, fit) {
    const observer = new ResizeObserver(() => {
      if (!node.isConnected) {
        observer.disconnect();
        return;
      }
      fit();
    });
    for (const box of watched) if (box) observer.observe(box);
    fit();
  }

  return Object.freeze({ ratio, shrink, innerSize, refitOnResize });
})();

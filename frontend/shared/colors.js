// Colour texts as the pages store them ("#" and six hex digits) and the conversions the
// colour pickers need. A stored colour reaches a style only through safe(): local storage
// is shared by every page and may hold anything.
const PageColors = (function () {
  'use strict';
  const HEX = /^#?([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i;

  function isColor(text) {
    return typeof text === 'string' && /^#[0-9a-f]{6}$/i.test(text);
  }

  // The text when it is a colour, else the fallback.
  function safe(text, fallback) {
    return isColor(text) ? text : fallback;
  }

  // An optional "#" and three pairs of hex digits; any other text is black.
  function hexToRgb(text) {
    const m = HEX.exec(String(text));
    if (!m) return { r: 0, g: 0, b: 0 };
    return { r: parseInt(m[1], 16), g: parseInt(m[2], 16), b: parseInt(m[3], 16) };
  }

  function rgbToHex(r, g, b, upper) {
    const part = (c) => Math.min(255, Math.max(0, Math.round(c))).toString(16).padStart(2, '0');
    const hex = '#' + part(r) + part(g) + part(b);
    return upper ? hex.toUpperCase() : hex;
  }

  // Hue in degrees, saturation and value in percent; not made whole.
  function rgbToHsv(r, g, b) {
    const max = Math.max(r, g, b);
    const min = Math.min(r, g, b);
    const d = max - min;
    let h = 0;
    if (d !== 0) {
      if (max === r) h = 60 * (((g - b) / d) % 6);
      else if (max === g) h = 60 * ((b - r) / d + 2);
      else h = 60 * ((r - g) / d + 4);
    }
    if (h < 0) h += 360;
    return { h, s: max === 0 ? 0 : (d / max) * 100, v: (max / 255) * 100 };
  }

  // Channels 0 to 255, not made whole; hue 360 falls in the last sector.
  function hsvToRgb(h, s, v) {
    const sat = s / 100;
    const val = v / 100;
    const c = val * sat;
    const x = c * (1 - Math.abs(((h / 60) % 2) - 1));
    const m = val - c;
    let rgb;
    if (h < 60) rgb = [c, x, 0];
    else if (h < 120) rgb = [x, c, 0];
    else if (h < 180) rgb = [0, c, x];
    else if (h < 240) rgb = [0, x, c];
    else if (h < 300) rgb = [x, 0, c];
    else rgb = [c, 0, x];
    return { r: (rgb[0] + m) * 255, g: (rgb[1] + m) * 255, b: (rgb[2] + m) * 255 };
  }

  // The glow of an accent colour: its three hex pairs at 30 % opacity.
  function glow(hex, alpha) {
    const { r, g, b } = hexToRgb(hex);
    return 'rgba(' + r + ', ' + g + ', ' + b + ', ' + (alpha === undefined ? 0.3 : alpha) + ')';
  }

  // Relative luminance, 0 for black to 1 for white.
  function luminance(hex) {
    const { r, g, b } = hexToRgb(hex);
    const linear = (c) => {
      const v = c / 255;
      return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
  }

  // Contrast ratio of two colours, 1 (the same) to 21 (black and white).
  function contrast(a, b) {
    const la = luminance(a);
    const lb = luminance(b);
    return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
  }

  // The first of the candidates that stands out (contrast 3 or more) from every one of the
  // surfaces; when none does, the one that stands out most.
  function standOut(surfaces, candidates) {
    let best = candidates[0];
    let bestContrast = 0;
    for (const colour of candidates) {
      const least = Math.min(...surfaces.map((surface) => contrast(colour, surface)));
      if (least >= 3) return colour;
      if (least > bestContrast) {
        best = colour;
        bestContrast = least;
      }
    }
    return best;
  }

  return Object.freeze({ isColor, safe, hexToRgb, rgbToHex, rgbToHsv, hsvToRgb, glow, luminance, contrast, standOut });
})();

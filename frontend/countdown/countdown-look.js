// How the countdown wallpaper stands, as its settings panel stores it and its display page
// reads it: the five positions and the custom layout with its ranges and defaults.
const CountdownLook = (function () {
  'use strict';
  const POSITIONS = Object.freeze(['center', 'right', 'top', 'right-top', 'bottom']);
  const LAYOUT_FIELDS = Object.freeze({
    posX: { min: 0, max: 100, def: 50 },
    posY: { min: 0, max: 100, def: 50 },
    scale: { min: 50, max: 150, def: 100 },
    fontSize: { min: 50, max: 150, def: 100 },
    gap: { min: 10, max: 80, def: 30 },
    dateOffset: { min: -50, max: 50, def: 0 },
  });

  // A stored word other than the five stands in the centre.
  function position(word) {
    return POSITIONS.indexOf(word) >= 0 ? word : 'center';
  }

  // The stored layout object, or {} when there is none or it is no JSON object.
  function storedLayoutObject() {
    try {
      const value = JSON.parse(localStorage.getItem('countdownCustomLayout'));
      return value && typeof value === 'object' && !Array.isArray(value) ? value : {};
    } catch (error) {
      return {};
    }
  }

  // Every field present: a missing or non-numeric field takes its default; a stored 0
  // stays 0.
  function storedLayout() {
    const stored = storedLayoutObject();
    const layout = { enabled: stored.enabled === true };
    for (const [name, field] of Object.entries(LAYOUT_FIELDS)) {
      const value = Number(stored[name]);
      const given = stored[name] !== undefined && stored[name] !== null && stored[name] !== '' && Number.isFinite(value);
      layout[name] = given ? value : field.def;
    }
    return layout;
  }

  return Object.freeze({ POSITIONS, LAYOUT_FIELDS, position, storedLayoutObject, storedLayout });
})();

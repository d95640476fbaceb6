// The animated weather scenes, drawn by the weather settings page as its preview and by the
// weather wallpaper on the whole window (styles in weather-scenes.css). Every motion is a
// CSS animation of transform or opacity, so the compositor runs it without layout work.
//
//   WeatherScenes.build(box, type, profile)  fills box with the scene of the weather type;
//       profile "preview" or "wallpaper" (counts and timings); a word that is not a weather
//       type gets the plain scene. Answers the scene's name.
const WeatherScenes = (function () {
  'use strict';

  const TYPES = ['sunny', 'cloudy', 'rainy', 'snowy', 'thunder', 'night', 'foggy', 'sandstorm', 'rainbow', 'windy'];
  const PROFILES = Object.freeze({
    preview: {
      rain: { count: 80, fall: [0.4, 0.7], delay: [0, 2] },
      storm: { count: 100, heavy: true, fall: [0.4, 0.7], delay: [0, 2] },
      snow: { count: 40, size: [4, 8], fall: [2, 4], delay: [0, 5] },
      stars: { count: 60, area: 60, size: [1, 3], brightEvery: 5, twinkle: [1.5, 3.5], delay: [0, 3] },
      sand: { count: 60, cross: [0.5, 1.5], delay: [0, 2] },
      lightning: 4,
      shootingStar: 3,
      windyClouds: [8, 6, 7],
      windyBirds: [8, 10],
    },
    wallpaper: {
      rain: { count: 120, fall: [0.5, 1.0], delay: [0, 2] },
      storm: { count: 150, fall: [0.5, 1.0], delay: [0, 2] },
      snow: { count: 60, size: [4, 10], fall: [2, 5], delay: [0, 5] },
      stars: { count: 100, area: 70, size: [1, 4], twinkle: [1, 3], delay: [0, 2] },
      sand: { count: 60, cross: [1, 3], delay: [0, 3] },
      lightning: 5,
      shootingStar: 4,
      windyClouds: [6, 5, 5.5],
      windyBirds: [6, 8],
    },
  });
  const DRIFT = [25, 30, 22];

  const between = ([lo, hi]) => lo + Math.random() * (hi - lo);

  function el(className, parent, style) {
    const node = document.createElement('div');
    node.className = className;
    if (style) Object.assign(node.style, style);
    if (parent) parent.appendChild(node);
    return node;
  }

  function timing(node, duration, delay) {
    node.style.animationDuration = duration + 's';
    if (delay) node.style.animationDelay = delay + 's';
    return node;
  }

  // A full-size column that carries one falling (or crossing) piece; moving the column by its
  // own size moves the piece across the whole scene.
  function fallers(scene, kind, spec) {
    const layer = el('layer ' + kind + '-layer', scene);
    for (let i = 0; i < spec.count; i++) {
      const column = el('faller ' + kind + (spec.heavy ? ' heavy' : ''), layer, { left: Math.random() * 100 + '%' });
      timing(column, between(spec.fall), between(spec.delay));
      const piece = el('piece', column);
      if (spec.size) {
        const size = between(spec.size) + 'px';
        Object.assign(piece.style, { width: size, height: size });
      }
    }
  }

  function sandGrains(scene, spec) {
    const layer = el('layer sand-layer', scene);
    for (let i = 0; i < spec.count; i++) {
      const row = el('crosser', layer, { top: Math.random() * 100 + '%' });
      timing(row, between(spec.cross), between(spec.delay));
      el('piece', row);
    }
  }

  function stars(scene, spec) {
    const layer = el('layer star-layer', scene, { height: spec.area + '%' });
    for (let i = 0; i < spec.count; i++) {
      const bright = spec.brightEvery ? i % spec.brightEvery === 0 : false;
      const size = between(spec.size) + 'px';
      const star = el('star' + (bright ? ' bright' : ''), layer, { left: Math.random() * 100 + '%', top: Math.random() * 100 + '%', width: size, height: size });
      timing(star, between(spec.twinkle), between(spec.delay));
    }
  }

  function sun(scene, extra) {
    el('sun-rays', scene);
    el('sun' + (extra ? ' ' + extra : ''), scene);
  }

  // Clouds 1 to 3 drift slowly; options: colours, opacities, fast (seconds to cross).
  function clouds(scene, count, options) {
    const opts = options || {};
    for (let i = 0; i < count; i++) {
      const track = el('cloud-track cloud-' + (i + 1) + (opts.fast ? ' fast' : ''), scene);
      timing(track, opts.fast ? opts.fast[i] : DRIFT[i]);
      const cloud = el('cloud', track);
      if (opts.colors) cloud.style.setProperty('--cloud', opts.colors[i]);
      if (opts.opacity) cloud.style.opacity = String(opts.opacity[i]);
    }
  }

  function birds(scene, durations, delays, fast) {
    durations.forEach((duration, i) => {
      const track = el('bird-track bird-' + (i + 1) + (fast ? ' fast' : ''), scene);
      timing(track, duration, delays[i]);
      el('bird', track);
    });
  }

  function ground(scene, style) {
    el('ground ' + style, scene);
    for (let i = 1; i <= 4; i++) el('tree tree-' + i + ' ' + style, scene);
  }

  const LAYERS = {
    sunny(scene) {
      sun(scene);
      clouds(scene, 3);
      birds(scene, [15, 15], [0, 5]);
      ground(scene, 'day');
    },
    cloudy(scene) {
      clouds(scene, 3, { opacity: [0.95, 0.9, 0.85] });
      const fourth = el('cloud-track cloud-4', scene);
      timing(fourth, DRIFT[0], 2);
      el('cloud', fourth).style.opacity = '0.8';
      ground(scene, 'day');
    },
    rainy(scene, p) {
      fallers(scene, 'drop', p.rain);
      clouds(scene, 3, { colors: ['#546E7A', '#607D8B', '#78909C'] });
      ground(scene, 'night');
    },
    snowy(scene, p) {
      fallers(scene, 'flake', p.snow);
      clouds(scene, 2, { colors: ['#FFFFFF', '#FFFFFF'] });
      ground(scene, 'day');
    },
    thunder(scene, p) {
      timing(el('lightning', scene), p.lightning);
      fallers(scene, 'drop', p.storm);
      clouds(scene, 2, { colors: ['#37474F', '#455A64'] });
      timing(el('bolt bolt-1', scene), p.lightning);
      timing(el('bolt bolt-2', scene), p.lightning, 2);
      ground(scene, 'night');
    },
    night(scene, p) {
      stars(scene, p.stars);
      el('moon', scene);
      timing(el('shooting-star shooting-1', scene), p.shootingStar, 3);
      timing(el('shooting-star shooting-2', scene), p.shootingStar, 8);
      ground(scene, 'night');
    },
    foggy(scene) {
      el('sun dim', scene);
      timing(el('fog fog-1', scene), 15);
      timing(el('fog fog-2', scene), 15, 5);
      ground(scene, 'foggy');
    },
    sandstorm(scene, p) {
      el('sun orange', scene);
      sandGrains(scene, p.sand);
      ground(scene, 'night');
    },
    rainbow(scene) {
      sun(scene);
      el('rainbow-arc', scene);
      clouds(scene, 2, { opacity: [0.7, 0.6] });
      ground(scene, 'day');
    },
    windy(scene, p) {
      clouds(scene, 3, { fast: p.windyClouds });
      birds(scene, p.windyBirds, [0, 3], true);
      ground(scene, 'day windy');
    },
  };

  function plain(scene) {
    sun(scene);
    clouds(scene, 2);
    ground(scene, 'day');
  }

  function build(box, type, profile) {
    const p = PROFILES[profile] || PROFILES.wallpaper;
    const known = TYPES.indexOf(type) >= 0;
    const name = known ? type : 'plain';
    box.textContent = '';
    [...box.classList].filter((c) => c.startsWith('scene-')).forEach((c) => box.classList.remove(c));
    box.classList.add('weather-scene', 'scene-' + name);
    if (known) el('sky', box);
    (known ? LAYERS[type] : plain)(box, p);
    return name;
  }

  return Object.freeze({ build, PROFILES });
})();

// Every timer started for the drawn wallpaper, so that drawing anew stops them all.
let timers = [];

export function every(ms, fn) {
  const id = setInterval(fn, ms);
  timers.push(() => clearInterval(id));
  return () => clearInterval(id);
}

export function after(ms, fn) {
  const id = setTimeout(fn, ms);
  timers.push(() => clearTimeout(id));
}

export const wait = (ms) => new Promise((resolve) => after(ms, resolve));

// Runs fn at once and then every ms while the component stays on the canvas.
export function tickWhileShown(box, ms, fn) {
  let stop = null;
  const tick = () => {
    if (!box.isConnected) {
      if (stop) stop();
      return;
    }
    fn();
  };
  tick();
  stop = every(ms, tick);
}

export function stopTimers() {
  for (const stop of timers) stop();
  timers = [];
}

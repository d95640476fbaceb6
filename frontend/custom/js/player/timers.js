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

// What shows seconds changes them on the wall clock's second, all together: one timer for
// every such component, set each time for the next whole second, so that hundreds of clocks
// are one change of the page a second (one frame drawn), never a drift from when each was
// placed.
const onTheSecond = new Set();
let secondTimer = null;

function nextSecond() {
  secondTimer = setTimeout(() => {
    for (const tick of onTheSecond) tick();
    secondTimer = null;
    if (onTheSecond.size > 0) nextSecond();
  }, 1000 - (Date.now() % 1000));
}

// Runs fn at once and then at every whole second while the component stays on the canvas.
export function everySecondWhileShown(box, fn) {
  const tick = () => {
    if (box.isConnected) fn();
    else onTheSecond.delete(tick);
  };
  fn();
  onTheSecond.add(tick);
  if (secondTimer === null) nextSecond();
}

export function stopTimers() {
  for (const stop of timers) stop();
  timers = [];
  onTheSecond.clear();
  clearTimeout(secondTimer);
  secondTimer = null;
}

// The timers of a component: each stops by itself once the component has left the canvas,
// and all of them stop when it is deleted.
export function addTimer(comp, stop) {
  comp.timers.push(stop);
}

export function every(comp, ms, fn) {
  const id = setInterval(() => {
    if (!comp.box.isConnected) {
      clearInterval(id);
      return;
    }
    fn();
  }, ms);
  addTimer(comp, () => clearInterval(id));
}

export function later(comp, ms, fn) {
  const id = setTimeout(() => {
    if (comp.box.isConnected) fn();
  }, ms);
  addTimer(comp, () => clearTimeout(id));
}

export function stopTimers(comp) {
  for (const stop of comp.timers.splice(0)) stop();
}

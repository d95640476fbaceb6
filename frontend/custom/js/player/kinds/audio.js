/* global CustomKinds */
// Audio bars: each eases toward a new random height, a new one every half second.
import { after, tickWhileShown } from '../timers.js';

export function startAudioVisualizer(box, content, c) {
  content.classList.add('audio');
  const bars = CustomKinds.audioBars(content, c.barCount, c.fontColor, () => 10 + Math.random() * 40);
  const current = bars.map(() => 20);
  const target = bars.map(() => 20);
  let tick = 0;
  after(500, () => {
    tickWhileShown(box, 100, () => {
      if (tick % 5 === 0) for (let i = 0; i < bars.length; i++) target[i] = 10 + 80 * Math.random();
      tick++;
      for (let i = 0; i < bars.length; i++) {
        current[i] += (target[i] - current[i]) * 0.2;
        bars[i].style.height = current[i] + '%';
      }
    });
  });
}

// The toolbar's music player: three tracks beside the page, played in a loop.
const TRACKS = [
  { title: 'Interstellar', src: 'sounds/track1.mp3' },
  { title: 'Oppenheimer', src: 'sounds/track2.mp3' },
  { title: 'Gladiator', src: 'sounds/track3.mp3' },
];

export function createMusic() {
  const audio = document.getElementById('music');
  const playBtn = document.getElementById('music-play');
  const label = document.getElementById('track-label');
  let index = 0;
  let loaded = false;
  let labelTimer = null;
  audio.volume = 0.5;

  function load() {
    audio.src = TRACKS[index].src;
    loaded = true;
    label.textContent = TRACKS[index].title;
    label.classList.add('show');
    clearTimeout(labelTimer);
    labelTimer = setTimeout(() => label.classList.remove('show'), 3000);
  }

  function play() {
    audio.play().catch(() => {});
  }

  function playing() {
    return !audio.paused;
  }

  function toggle() {
    if (playing()) {
      audio.pause();
      return;
    }
    if (!loaded) load();
    play();
  }

  function move(by) {
    const was = playing();
    index = (index + by + TRACKS.length) % TRACKS.length;
    load();
    if (was) play();
  }

  audio.addEventListener('play', () => playBtn.classList.add('playing'));
  audio.addEventListener('pause', () => playBtn.classList.remove('playing'));
  audio.addEventListener('ended', () => {
    index = (index + 1) % TRACKS.length;
    load();
    play();
  });
  audio.addEventListener('error', () => {
    console.log('Audio file missing.');
    playBtn.classList.remove('playing');
  });
  playBtn.addEventListener('click', toggle);
  document.getElementById('music-next').addEventListener('click', () => move(1));
  document.getElementById('music-prev').addEventListener('click', () => move(-1));
  return { toggle, next: () => move(1), previous: () => move(-1) };
}

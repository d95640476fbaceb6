// Picture and video formations: the particles form a grid as wide as the editor's largest
// size, each taking the colour of its cell.
import { workCanvas, readPicture } from './work-canvas.js';

// The grid of `count` particles over a picture of width × height: row by row from the top
// left; the particles beyond it are parked.
function gridSize(count, width, height) {
  const ratio = width / height;
  const rows = Math.floor(Math.sqrt(count / ratio));
  const cols = Math.floor(rows * ratio);
  return { cols, rows, ratio };
}

export function createMediaFormations(editor) {
  const { STATE, CONFIG, engine, stage } = editor;
  const video = document.getElementById('source-video');
  const imageInput = document.getElementById('image-input');
  const videoInput = document.getElementById('video-input');
  const volume = document.getElementById('volume-slider');
  let grid = null;
  let videoUrl = null;
  let videoWaiting = false;

  function mapToGrid(width, height) {
    const { cols, rows, ratio } = gridSize(engine.count, width, height);
    const w = CONFIG.maxSize;
    for (let r = 0; r < rows; r++) {
      for (let c = 0; c < cols; c++) {
        engine.setTarget(r * cols + c, (c / cols - 0.5) * w, (1 - r / rows - 0.5) * (w / ratio), 0);
      }
    }
    engine.park(rows * cols);
    stage.facePicture(100);
    grid = { cols, rows };
    return grid;
  }

  // Each cell's particle takes the colour of the source drawn at the grid's size.
  function colourFrom(source) {
    const { cols, rows } = grid;
    if (cols <= 0 || rows <= 0) return;
    const ctx = workCanvas(cols, rows);
    ctx.drawImage(source, 0, 0, cols, rows);
    const data = ctx.getImageData(0, 0, cols, rows).data;
    for (let i = 0; i < cols * rows; i++) engine.setColorBytes(i, data[4 * i], data[4 * i + 1], data[4 * i + 2]);
    engine.colorsChanged();
  }

  async function processImage(file) {
    let picture;
    try {
      picture = await readPicture(file);
    } catch (error) {
      console.error('图片无法读取:', error);
      return;
    }
    STATE.mode = 'image';
    editor.resetScene();
    mapToGrid(picture.naturalWidth, picture.naturalHeight);
    colourFrom(picture);
  }

  function stopVideo() {
    video.pause();
    STATE.videoPlaying = false;
  }

  function processVideo(file) {
    if (videoUrl) URL.revokeObjectURL(videoUrl);
    videoUrl = URL.createObjectURL(file);
    videoWaiting = true;
    video.src = videoUrl;
    video.volume = Number(volume.value);
    video.play().catch((error) => console.error('视频播放失败:', error));
  }

  // Once the video's size is known it becomes the formation.
  video.addEventListener('loadedmetadata', () => {
    if (!videoWaiting) return;
    videoWaiting = false;
    STATE.mode = 'video';
    editor.resetScene();
    STATE.videoPlaying = true;
    const { cols, rows } = mapToGrid(video.videoWidth, video.videoHeight);
    STATE.videoGrid = { width: cols, height: rows };
  });

  function clearImage() {
    imageInput.value = '';
    document.getElementById('image-name').textContent = '';
  }

  function clearVideo() {
    stopVideo();
    videoWaiting = false;
    videoInput.value = '';
    document.getElementById('video-name').textContent = '';
    video.removeAttribute('src');
    video.load();
    if (videoUrl) URL.revokeObjectURL(videoUrl);
    videoUrl = null;
    STATE.videoGrid = null;
  }

  function upload(input, nameId, process) {
    input.addEventListener('change', () => {
      const file = input.files && input.files[0];
      if (!file) return;
      document.getElementById(nameId).textContent = file.name;
      process(file);
    });
  }

  upload(imageInput, 'image-name', processImage);
  upload(videoInput, 'video-name', processVideo);
  volume.addEventListener('input', () => {
    video.volume = Number(volume.value);
    document.getElementById('volume-label').textContent = volume.value;
  });
  document.getElementById('image-clear').addEventListener('click', () => {
    const shown = STATE.mode === 'image';
    clearImage();
    if (shown) editor.setShape('sphere');
  });
  document.getElementById('video-clear').addEventListener('click', () => {
    const shown = STATE.mode === 'video';
    clearVideo();
    if (shown) editor.setShape('sphere');
  });

  return {
    processImage,
    processVideo,
    mapToGrid,
    // Every frame: the playing video colours its grid.
    frame() {
      if (STATE.mode === 'video' && STATE.videoPlaying && grid && video.readyState >= 2) colourFrom(video);
    },
    // A scene reset for another formation empties these inputs and stops the video.
    leave(mode) {
      if (mode !== 'image') clearImage();
      if (mode !== 'video') clearVideo();
    },
  };
}

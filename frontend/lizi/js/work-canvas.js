// One canvas for every pixel read of the editor (text, pictures, video frames, blueprints,
// drawings), made for frequent reads.
let canvas = null;
let context = null;

export function workCanvas(width, height) {
  if (!canvas) {
    canvas = document.createElement('canvas');
    context = canvas.getContext('2d', { willReadFrequently: true });
  }
  canvas.width = width;
  canvas.height = height;
  return context;
}

// Fisher-Yates over groups of `stride` numbers.
export function shuffleGroups(values, stride) {
  const n = values.length / stride;
  for (let i = n - 1; i > 0; i--) {
    const j = Math.floor(Math.random() * (i + 1));
    for (let a = 0; a < stride; a++) {
      const t = values[i * stride + a];
      values[i * stride + a] = values[j * stride + a];
      values[j * stride + a] = t;
    }
  }
  return values;
}

// A picture file as a decoded image; rejects when it is no picture.
export function readPicture(file) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onerror = () => reject(reader.error);
    reader.onload = () => {
      const image = new Image();
      image.onload = () => resolve(image);
      image.onerror = () => reject(new Error('picture cannot be decoded'));
      image.src = reader.result;
    };
    reader.readAsDataURL(file);
  });
}

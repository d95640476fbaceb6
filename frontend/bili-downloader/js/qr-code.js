// Draws a QR code on a canvas; its text goes to no other service.
qrcode.stringToBytes = qrcode.stringToBytesFuncs['UTF-8'];

const SIZE = 200;
const MARGIN = 2;

// Puts the code of text into box, in place of what it held.
export function drawQr(box, text) {
  const code = qrcode(0, 'M');
  code.addData(String(text), 'Byte');
  code.make();
  const count = code.getModuleCount();
  const cell = SIZE / (count + MARGIN * 2);
  const canvas = document.createElement('canvas');
  canvas.width = SIZE;
  canvas.height = SIZE;
  const ctx = canvas.getContext('2d');
  ctx.fillStyle = '#FFFFFF';
  ctx.fillRect(0, 0, SIZE, SIZE);
  ctx.fillStyle = '#000000';
  const edge = (i) => Math.round((MARGIN + i) * cell);
  for (let r = 0; r < count; r++) {
    for (let c = 0; c < count; c++) {
      if (code.isDark(r, c)) ctx.fillRect(edge(c), edge(r), edge(c + 1) - edge(c), edge(r + 1) - edge(r));
    }
  }
  box.replaceChildren(canvas);
}

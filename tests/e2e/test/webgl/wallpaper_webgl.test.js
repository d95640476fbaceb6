'use strict';
// WebGL in the wallpaper window of the real program, with the engine flags the
// tests run under: a page served from 127.0.0.1 (an outside address, framed by
// the wallpaper page) draws with a WebGL 2 context, reads its own pixels back and
// reports them to the server, and the wallpaper window's screenshot shows the
// drawing. Our own origin gets a WebGL 2 context as well.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const { launch } = require('../../lib/devtools');
const { decodePng, pixelAt } = require('../../lib/png');

// Left half orange, drawn by a shader; right half the clear colour, blue.
const ORANGE = [255, 128, 0];
const BLUE = [0, 64, 255];

const DRAW_PAGE = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>webgl</title></head>
<body style="margin:0;overflow:hidden;background:#000">
<canvas id="c" style="display:block;width:100vw;height:100vh"></canvas>
<script>
  const canvas = document.getElementById('c');
  canvas.width = innerWidth;
  canvas.height = innerHeight;
  const report = (body) => fetch('/drawn', { method: 'POST', body: JSON.stringify(body) });
  const gl = canvas.getContext('webgl2');
  if (!gl) {
    report({ error: 'no WebGL 2 context' });
  } else {
    const shader = (type, text) => {
      const s = gl.createShader(type);
      gl.shaderSource(s, text);
      gl.compileShader(s);
      if (!gl.getShaderParameter(s, gl.COMPILE_STATUS)) report({ error: gl.getShaderInfoLog(s) });
      return s;
    };
    const program = gl.createProgram();
    gl.attachShader(program, shader(gl.VERTEX_SHADER, '#version 300 es\\n' +
      'in vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }'));
    gl.attachShader(program, shader(gl.FRAGMENT_SHADER, '#version 300 es\\nprecision mediump float;\\n' +
      'uniform float middle; out vec4 colour;\\n' +
      'void main() { if (gl_FragCoord.x >= middle) discard; colour = vec4(1.0, 128.0 / 255.0, 0.0, 1.0); }'));
    gl.linkProgram(program);
    gl.useProgram(program);
    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    gl.uniform1f(gl.getUniformLocation(program, 'middle'), canvas.width / 2);
    const read = (x) => {
      const pixel = new Uint8Array(4);
      gl.readPixels(x, canvas.height >> 1, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
      return Array.from(pixel.slice(0, 3));
    };
    let reported = false;
    const frame = () => {
      gl.clearColor(0.0, 64 / 255, 1.0, 1.0);
      gl.clear(gl.COLOR_BUFFER_BIT);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
      if (!reported) {
        reported = true;
        report({ width: canvas.width, height: canvas.height, left: read(canvas.width >> 2), right: read((canvas.width * 3) >> 2) });
      }
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  }
</script>
</body></html>`;

// The stand-in site: serves the page and hands over the first report it gets.
function startSite() {
  let delivered;
  const reported = new Promise((resolve) => { delivered = resolve; });
  const server = http.createServer((req, res) => {
    if (req.method === 'GET' && req.url === '/draw.html') {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      res.end(DRAW_PAGE);
      return;
    }
    if (req.method === 'POST' && req.url === '/drawn') {
      let body = '';
      req.on('data', (chunk) => { body += chunk; });
      req.on('end', () => {
        res.writeHead(204);
        res.end();
        delivered(JSON.parse(body));
      });
      return;
    }
    res.writeHead(404);
    res.end();
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({ server, port: server.address().port, reported }));
  });
}

function near(actual, expected, what) {
  const off = actual.some((v, i) => Math.abs(v - expected[i]) > 4);
  assert.ok(!off, `${what}: ${JSON.stringify(actual)}, expected about ${JSON.stringify(expected)}`);
}

function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((resolve, reject) => { timer = setTimeout(() => reject(new Error('timed out waiting for ' + what)), ms); }),
  ]).finally(() => clearTimeout(timer));
}

test('a WebGL page draws in the wallpaper window', async () => {
  const site = await startSite();
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-webgl-'));
  const dir = path.join(home, '.config', 'VelmoraDesktop');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'config.json'), JSON.stringify({
    version: '1.0.0', theme: 'dark', wallpaper_type: 'video',
    wallpaper_url: `http://127.0.0.1:${site.port}/draw.html`,
    components: [], background: { type_: 'color', value: '#1A1A1D' },
    bilibili_mode: null, startup_behavior: 'wallpaper_only', particle_config: null,
  }));
  const app = await launch({ home });
  try {
    await app.waitForLine('壁纸窗口设置完成', { timeout: 30000 });
    const wallpaper = await app.page('/wallpaper/index.html');
    await wallpaper.waitFor('window.innerWidth === screen.width && window.innerHeight === screen.height');

    const drawn = await withTimeout(site.reported, 20000, 'the WebGL page to report');
    assert.equal(drawn.error, undefined, drawn.error);
    near(drawn.left, ORANGE, 'read back from the left half');
    near(drawn.right, BLUE, 'read back from the right half');

    // What the window shows: the frame fills it, so the canvas's halves fall on the window's.
    const shot = decodePng(await wallpaper.screenshot());
    const y = shot.height >> 1;
    near(pixelAt(shot, shot.width >> 2, y), ORANGE, 'the window, left half');
    near(pixelAt(shot, (shot.width * 3) >> 2, y), BLUE, 'the window, right half');

    assert.equal(await wallpaper.evaluate(() => !!document.createElement('canvas').getContext('webgl2')), true,
      'a WebGL 2 context in our own origin');
  } finally {
    await app.stop();
    site.server.close();
    fs.rmSync(home, { recursive: true, force: true });
  }
});

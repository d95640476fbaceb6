'use strict';
// Runs inside a page (page.evaluate(webglProbe, width, height, frames)): which
// WebGL contexts the engine gives, its renderer, and the time one frame of a
// full-window fragment shader takes at the given size (drawn, then one pixel
// read back so the time includes the drawing itself). No context: nulls.
function webglProbe(width, height, frames) {
  const canvas = (w, h) => Object.assign(document.createElement('canvas'), { width: w, height: h });
  const renderer = (gl) => {
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    return info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : gl.getParameter(gl.RENDERER);
  };
  const timed = (gl) => {
    const shader = (type, text) => {
      const s = gl.createShader(type);
      gl.shaderSource(s, text);
      gl.compileShader(s);
      return s;
    };
    const program = gl.createProgram();
    gl.attachShader(program, shader(gl.VERTEX_SHADER,
      'attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }'));
    gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
      'precision mediump float; uniform float t; void main() {' +
      ' vec2 q = gl_FragCoord.xy / 97.0;' +
      ' gl_FragColor = vec4(0.5 + 0.5 * sin(q.x + t), 0.5 + 0.5 * cos(q.y - t), 0.5 + 0.5 * sin(q.x + q.y), 1.0); }'));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return null;
    gl.useProgram(program);
    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    const t = gl.getUniformLocation(program, 't');
    const pixel = new Uint8Array(4);
    const times = [];
    for (let i = 0; i < frames; i++) {
      const start = performance.now();
      gl.uniform1f(t, i * 0.1);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
      gl.readPixels(width >> 1, height >> 1, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
      times.push(performance.now() - start);
    }
    times.sort((a, b) => a - b);
    return Math.round(times[times.length >> 1] * 10) / 10;
  };
  const out = {};
  for (const kind of ['webgl', 'webgl2']) {
    const gl = canvas(width, height).getContext(kind);
    out[kind] = gl ? { renderer: renderer(gl), frameMs: timed(gl) } : null;
    if (gl && gl.getExtension('WEBGL_lose_context')) gl.getExtension('WEBGL_lose_context').loseContext();
  }
  return out;
}

module.exports = { webglProbe };

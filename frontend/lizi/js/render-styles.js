// The eight render styles. Each geometry and material is a function that closes over
// nothing but its arguments (the library and the shared vertex shaders), so a saved
// wallpaper carries the very same text; numbers stand for the library's constants
// (side 2: both faces, blending 2: additive).

const INSTANCE_COLOR = `
    vColor = vec3(1.0);
    #ifdef USE_INSTANCING_COLOR
      vColor = instanceColor;
    #endif`;

export const VERTEX = {
  // Flat particles: the surface coordinate and the particle colour.
  flat: `
  varying vec2 vUv;
  varying vec3 vColor;
  void main() {
    vUv = uv;${INSTANCE_COLOR}
    gl_Position = projectionMatrix * modelViewMatrix * instanceMatrix * vec4(position, 1.0);
  }`,
  // Round particles: the normal and the view direction in view space.
  lit: `
  varying vec3 vNormal;
  varying vec3 vView;
  varying vec3 vColor;
  void main() {${INSTANCE_COLOR}
    vec4 mv = modelViewMatrix * instanceMatrix * vec4(position, 1.0);
    vNormal = normalize(normalMatrix * normal);
    vView = normalize(-mv.xyz);
    gl_Position = projectionMatrix * mv;
  }`,
};

export const STYLES = {
  spark: {
    geometry: (THREE) => new THREE.TetrahedronGeometry(0.25),
    material: (THREE) => new THREE.MeshBasicMaterial({ color: 0xffffff }),
    plain: true,
  },
  plasma: {
    faceCamera: true,
    geometry: (THREE) => new THREE.PlaneGeometry(0.8, 0.8),
    material: (THREE, vertex) => new THREE.ShaderMaterial({
      uniforms: { time: { value: 0 } },
      transparent: true,
      depthWrite: false,
      side: 2,
      vertexShader: vertex.flat,
      fragmentShader: `
        uniform float time;
        varying vec2 vUv;
        varying vec3 vColor;
        void main() {
          float d = distance(vUv, vec2(0.5));
          float core = 1.0 - smoothstep(0.0, 0.1, d);
          float ring = smoothstep(0.4, 0.45, d) - smoothstep(0.45, 0.5, d);
          float alpha = core + ring * (0.5 + 0.5 * sin(3.0 * time));
          if (alpha < 0.05) discard;
          gl_FragColor = vec4(vColor, alpha);
        }`,
    }),
  },
  ink: {
    faceCamera: true,
    geometry: (THREE) => new THREE.PlaneGeometry(0.8, 0.8),
    material: (THREE, vertex) => new THREE.ShaderMaterial({
      uniforms: { time: { value: 0 } },
      transparent: true,
      depthWrite: false,
      blending: 2,
      vertexShader: vertex.flat,
      fragmentShader: `
        uniform float time;
        varying vec2 vUv;
        varying vec3 vColor;
        float hash(vec2 n) { return fract(sin(dot(n, vec2(12.9898, 4.1414))) * 43758.5453); }
        float noise(vec2 p) {
          vec2 i = floor(p);
          vec2 f = fract(p);
          vec2 u = f * f * (3.0 - 2.0 * f);
          return mix(mix(hash(i), hash(i + vec2(1.0, 0.0)), u.x), mix(hash(i + vec2(0.0, 1.0)), hash(i + vec2(1.0, 1.0)), u.x), u.y);
        }
        void main() {
          float d = distance(vUv, vec2(0.5));
          float n = noise(vUv * 5.0 + 0.5 * time);
          n = n * n;
          float alpha = (1.0 - smoothstep(0.2, 0.5, d)) * (0.5 + 0.5 * n);
          if (alpha < 0.1) discard;
          gl_FragColor = vec4(vColor + 0.2, alpha * 0.8);
        }`,
    }),
  },
  paint: {
    faceCamera: true,
    geometry: (THREE) => new THREE.PlaneGeometry(0.8, 0.8),
    material: (THREE, vertex) => new THREE.ShaderMaterial({
      uniforms: { time: { value: 0 } },
      vertexShader: vertex.flat,
      fragmentShader: `
        uniform float time;
        varying vec2 vUv;
        varying vec3 vColor;
        void main() {
          vec2 p = vUv * 2.0 - 1.0;
          for (int k = 1; k <= 3; k++) {
            float fk = float(k);
            p.x += 0.3 / fk * sin(3.0 * fk * p.y + 0.4 * time);
            p.y += 0.3 / fk * cos(3.0 * fk * p.x + 0.4 * time);
          }
          if (distance(vUv, vec2(0.5)) > 0.5) discard;
          float r = cos(p.x + p.y + 1.0) / 2.0 + 0.5;
          float q = (sin(p.x + p.y) + cos(p.x + p.y)) / 2.0 + 0.5;
          gl_FragColor = vec4(mix(vColor, vec3(r, q, 1.0 - r), 0.3), 1.0);
        }`,
    }),
  },
  steel: {
    geometry: (THREE) => new THREE.SphereGeometry(0.3, 16, 16),
    material: (THREE, vertex) => new THREE.ShaderMaterial({
      vertexShader: vertex.lit,
      fragmentShader: `
        varying vec3 vNormal;
        varying vec3 vView;
        varying vec3 vColor;
        void main() {
          float m = pow(0.5 + 0.5 * dot(normalize(vNormal), normalize(vView)), 3.0);
          gl_FragColor = vec4(mix(vec3(0.1), vColor, 0.5) * m + 0.2, 1.0);
        }`,
    }),
  },
  glass: {
    geometry: (THREE) => new THREE.SphereGeometry(0.3, 16, 16),
    material: (THREE, vertex) => new THREE.ShaderMaterial({
      transparent: true,
      depthWrite: false,
      blending: 2,
      vertexShader: vertex.lit,
      fragmentShader: `
        varying vec3 vNormal;
        varying vec3 vView;
        varying vec3 vColor;
        void main() {
          float f = pow(1.0 - clamp(dot(normalize(vNormal), normalize(vView)), 0.0, 1.0), 2.0);
          gl_FragColor = vec4(vColor * f + 0.1, 0.3 + 0.7 * f);
        }`,
    }),
  },
  vector: {
    faceMotion: true,
    geometry: (THREE) => new THREE.ConeGeometry(0.1, 0.5, 4).rotateX(Math.PI / 2),
    material: (THREE) => new THREE.MeshBasicMaterial({ color: 0x00aaff }),
    plain: true,
  },
  cyber: {
    geometry: (THREE) => new THREE.BoxGeometry(0.3, 0.3, 0.3),
    material: (THREE) => new THREE.MeshBasicMaterial({ color: 0x00ff88, wireframe: true }),
    plain: true,
  },
};


// The texts a saved wallpaper builds its particles from.
export function styleCode(name) {
  const style = STYLES[name] || STYLES.spark;
  return { geoCode: style.geometry.toString(), matCode: style.material.toString() };
}


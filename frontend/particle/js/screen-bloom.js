// The particle scenes' bloom, drawing the same picture as the library's with less work,
// which counts where the CPU fills the pixels (without a GPU the bloom is about half of
// the display's frame):
// - its passes are flat pictures, so its render targets get no depth buffer to clear and
//   test against for every pixel;
// - as the composer's last pass, one pass writes the window: the scene brought to the
//   window's colours and the glow added over it, where the library copies the scene into
//   the window and then blends the glow over it, two passes over every pixel. The sum is
//   the same to within a step of a colour byte (the copy's rounding).
// The glow itself is the library's, unchanged.
//
// screenBloomPass(THREE, UnrealBloomPass) answers the class; it names nothing outside
// itself, so that a saved wallpaper can carry its text.
export function screenBloomPass(THREE, UnrealBloomPass) {
  const VERTEX = 'varying vec2 vUv;\nvoid main() { vUv = uv; gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0); }';
  // As the library has it: the copy converts the scene to the window's colours and a colour
  // byte clamps it; the glow, clamped as what a blend draws into colour bytes is, is added by
  // its alpha.
  const FRAGMENT = [
    'uniform sampler2D tScene;',
    'uniform sampler2D tDiffuse;',
    'varying vec2 vUv;',
    'void main() {',
    '  vec3 shown = clamp(linearToOutputTexel(vec4(texture2D(tScene, vUv).rgb, 1.0)).rgb, 0.0, 1.0);',
    '  vec4 glow = clamp(texture2D(tDiffuse, vUv), 0.0, 1.0);',
    '  gl_FragColor = vec4(shown + glow.rgb * glow.a, 1.0);',
    '}',
  ].join('\n');

  return class ScreenBloomPass extends UnrealBloomPass {
    constructor(...args) {
      super(...args);
      for (const target of [this.renderTargetBright, ...this.renderTargetsHorizontal, ...this.renderTargetsVertical]) {
        target.depthBuffer = false;
      }
      for (const material of [this.materialHighPassFilter, ...this.separableBlurMaterials, this.compositeMaterial, this.basic]) {
        material.depthTest = false;
        material.depthWrite = false;
      }
      this.additiveMaterial = this.blendMaterial;
      // The glow's texture is the one the library hands its own blend.
      this.combineMaterial = new THREE.ShaderMaterial({
        uniforms: { tDiffuse: this.copyUniforms.tDiffuse, tScene: { value: null } },
        vertexShader: VERTEX,
        fragmentShader: FRAGMENT,
        depthTest: false,
        depthWrite: false,
      });
    }

    render(renderer, writeBuffer, readBuffer, deltaTime, maskActive) {
      // Into the window the library's copy of the scene draws nothing, and its blend
      // becomes the one pass that writes the window; into a target the library's own way.
      const toScreen = this.renderToScreen;
      this.basic.visible = !toScreen;
      this.blendMaterial = toScreen ? this.combineMaterial : this.additiveMaterial;
      this.combineMaterial.uniforms.tScene.value = readBuffer.texture;
      super.render(renderer, writeBuffer, readBuffer, deltaTime, maskActive);
    }

    dispose() {
      this.blendMaterial = this.additiveMaterial;
      this.combineMaterial.dispose();
      super.dispose();
    }
  };
}

// The editor's stage: scene, camera, renderer, orbit controls, lights and the bloom
// composer, following the window's size.
import * as THREE from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { EffectComposer } from 'three/addons/postprocessing/EffectComposer.js';
import { RenderPass } from 'three/addons/postprocessing/RenderPass.js';
import { UnrealBloomPass } from 'three/addons/postprocessing/UnrealBloomPass.js';
import { fieldOfView } from './camera-fit.js';

const FOV = 60;

export function createStage(container) {
  const width = window.innerWidth;
  const height = window.innerHeight;
  const scene = new THREE.Scene();
  scene.fog = new THREE.FogExp2(0x000000, 0.01);
  const camera = new THREE.PerspectiveCamera(fieldOfView(FOV, width / height), width / height, 0.1, 2000);
  camera.position.set(0, 0, 100);
  const renderer = new THREE.WebGLRenderer({ antialias: true, powerPreference: 'high-performance' });
  renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, 2));
  renderer.setSize(width, height);
  container.appendChild(renderer.domElement);

  const controls = new OrbitControls(camera, renderer.domElement);
  controls.enableDamping = true;
  controls.enableRotate = true;
  controls.enablePan = false;
  controls.enableZoom = true;
  controls.autoRotate = true;
  controls.autoRotateSpeed = 2.0;

  scene.add(new THREE.HemisphereLight(0xffffff, 0x444444, 1.5));
  const sun = new THREE.DirectionalLight(0xffffff, 1.5);
  sun.position.set(50, 50, 50);
  scene.add(sun);

  const world = new THREE.Group();
  scene.add(world);

  const composer = new EffectComposer(renderer);
  composer.addPass(new RenderPass(scene, camera));
  const bloom = new UnrealBloomPass(new THREE.Vector2(width, height), 1.8, 0.4, 0);
  composer.addPass(bloom);

  window.addEventListener('resize', () => {
    const w = window.innerWidth;
    const h = window.innerHeight;
    camera.aspect = w / h;
    camera.fov = fieldOfView(FOV, w / h);
    camera.updateProjectionMatrix();
    renderer.setSize(w, h);
    composer.setSize(w, h);
    bloom.resolution.set(w, h);
  });

  // Flat formations put the camera in front of the picture and stop the turning.
  function facePicture(distance) {
    controls.autoRotate = false;
    camera.position.set(0, 0, distance);
    controls.target.set(0, 0, 0);
    camera.lookAt(0, 0, 0);
  }

  return { scene, camera, renderer, controls, composer, bloom, world, facePicture };
}

// The guide: a prompt text for a text-generating assistant that writes formation code.
const PROMPT = `Act as a Creative Computational Artist & High-Performance WebGL Shader Engineer.

GOAL
Write ONE highly optimised JavaScript function body that places a swarm of 20,000 or more particles. The body runs once for every particle in every frame.

CONTEXT VARIABLES
- i: index of the particle (0 to count - 1)
- count: number of particles
- target: THREE.Vector3, write-only. Set the particle's position with target.set(x, y, z)
- color: THREE.Color, write-only. Set it with color.setHSL(h, s, l), color.setRGB(r, g, b) or color.setHex(0xRRGGBB)
- time: simulation time in seconds
- THREE: the three.js library

SUPPORT FUNCTIONS
- addControl(id, label, min, max, initial): a slider in the control panel; returns its current value.
  Example: const scale = addControl("scale", "Expansion", 10, 100, 50);
- setInfo(title, description): the information panel. Call it only when i === 0.
- annotate(id, positionVector, label): a label in the scene. Call it only when i === 0.

PERFORMANCE RULES
- Never allocate inside the function: no "new", no arrays, no object literals per particle.
- Reuse target and color; write them, never replace them.
- Prefer arithmetic over branching.
- Return nothing.
- Keep every value finite (no NaN, no Infinity).
- Never redefine global names.

SECURITY AND VALIDATION RULES
- Forbidden: document, window, fetch, XMLHttpRequest, WebSocket, eval(), new Function(), import(), require(), process, __proto__, .prototype, globalThis, self, location, navigator, localStorage, sessionStorage, indexedDB, crypto, setTimeout, setInterval, alert(), confirm(), prompt().
- The code is dry-run once before it is saved; it must run without errors.
- Keep the code concise and declare every variable with const or let.

VISUALISATION GUIDELINES
- Fill a space about 60 units wide, centred on the origin.
- Use time for motion and colour for depth or structure.
- Add one or two sliders for the parameters that matter.

REQUEST
[Describe the simulation you want here]

RESPONSE FORMAT (STRICT)
Return ONLY the function body. No markdown, no code fences, no explanation.

EXAMPLE
const scale = addControl("scale", "Expansion", 10, 100, 50);
const angle = 0.1 * i + time;
target.set(Math.cos(angle) * scale, 0.05 * i, Math.sin(angle) * scale);
color.setHSL(i / count, 1, 0.5);
if (i === 0) setInfo("Spiral Demo", "A basic test.");`;

export function createGuide() {
  const overlay = document.getElementById('guide');
  const copy = document.getElementById('guide-copy');
  document.getElementById('guide-prompt').textContent = PROMPT;
  const close = () => overlay.classList.remove('show');
  document.getElementById('btn-guide').addEventListener('click', () => overlay.classList.add('show'));
  document.getElementById('guide-close').addEventListener('click', close);
  document.getElementById('guide-x').addEventListener('click', close);
  copy.addEventListener('click', async () => {
    try {
      await navigator.clipboard.writeText(PROMPT);
    } catch (error) {
      console.error('复制失败:', error);
      return;
    }
    copy.textContent = '已复制！';
    setTimeout(() => {
      copy.textContent = '复制提示词';
    }, 2000);
  });
}

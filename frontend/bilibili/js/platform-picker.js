// The platform picker: the chosen platform's logo and name, and the list that opens below
// it and closes on any click elsewhere.
import { PLATFORMS } from './platforms.js';
import { state } from './state.js';

const { toast } = BiliPage;
const platformList = document.getElementById('platformList');

export function renderPlatform() {
  document.getElementById('platformLogo').src = state.platform.logo;
  document.getElementById('platformName').textContent = state.platform.name;
  for (const item of platformList.children) {
    item.classList.toggle('selected', item.dataset.key === state.platform.key);
  }
}

export function buildPlatformList() {
  for (const platform of PLATFORMS) {
    const item = document.createElement('li');
    item.dataset.key = platform.key;
    const logo = document.createElement('img');
    logo.src = platform.logo;
    logo.alt = '';
    const name = document.createElement('span');
    name.textContent = platform.name;
    item.append(logo, name);
    item.addEventListener('click', (event) => {
      event.stopPropagation();
      state.platform = platform;
      renderPlatform();
      platformList.classList.add('hidden');
      toast.show('已选择：' + platform.name);
    });
    platformList.appendChild(item);
  }
}

document.getElementById('platformCurrent').addEventListener('click', (event) => {
  event.stopPropagation();
  platformList.classList.toggle('hidden');
});
document.addEventListener('click', (event) => {
  if (!document.getElementById('platformSelect').contains(event.target)) platformList.classList.add('hidden');
});

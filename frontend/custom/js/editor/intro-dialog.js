/* global CustomPages */
// The introduction of a component kind, shown on a click in the library; "放置到画布"
// places one in the middle of the canvas.
import { canvas } from './canvas.js';
import { createComponent } from './placing.js';

const { openModal, closeModal } = CustomPages;
const componentModal = document.getElementById('componentModal');
const INTRODUCTIONS = {
  weather: ['天气组件', '显示当前位置的天气信息，包括温度、天气状况和预报。'],
  clock: ['时钟组件', '显示当前时间的实时时钟组件，支持24小时制。'],
  countdown: ['倒计时组件', '设置目标时间进行倒计时，精确到秒，适合重要时刻提醒。'],
  schedule: ['课程表组件', '显示每周课程安排，支持自定义课程时间和名称。'],
  media: ['媒体组件', '插入图片或视频媒体，支持本地文件浏览选择。'],
};
let introKind = null;

export const hasIntroduction = (kind) => Boolean(INTRODUCTIONS[kind]);

export function showComponentModal(kind) {
  introKind = kind;
  const [name, desc] = INTRODUCTIONS[kind];
  const icon = document.querySelector(`.library-item[data-kind="${kind}"] svg`).cloneNode(true);
  const holder = document.getElementById('introIcon');
  holder.textContent = '';
  holder.appendChild(icon);
  document.getElementById('introName').textContent = name;
  document.getElementById('introDesc').textContent = desc;
  openModal(componentModal);
}

function placeComponentFromModal() {
  if (!introKind) return;
  createComponent(introKind, canvas.clientWidth / 2 - 50, canvas.clientHeight / 2 - 50);
  introKind = null;
  closeModal(componentModal);
}

export function wireIntroDialog() {
  document.getElementById('introCancel').addEventListener('click', () => closeModal(componentModal));
  document.getElementById('introPlace').addEventListener('click', placeComponentFromModal);
}

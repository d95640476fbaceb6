/* global VelmoraFormat, CustomKinds */
// Countdown: the remaining time to its target every second, under its event name.
import { every, stopTimers } from '../timers.js';
import { group, input, checkbox } from '../controls.js';
import { fontGroups } from './font.js';

const { el } = CustomKinds;

function countdownValue(comp) {
  const s = comp.settings;
  return s.target ? CustomKinds.countdownText(s.target.getTime() - Date.now(), s.showDays) : '00:00:00';
}

function startCountdown(comp) {
  stopTimers(comp);
  const tick = () => {
    comp.value.textContent = countdownValue(comp);
  };
  tick();
  every(comp, 1000, tick);
}

function toggleCountdownDays(comp, on) {
  comp.settings.showDays = on;
  if (comp.settings.target) startCountdown(comp);
}

function updateCountdownEventName(comp, name) {
  comp.settings.eventName = name;
  comp.label.textContent = name || '倒计时';
}

function updateCountdownDateTime(comp, date, time) {
  if (!date) return;
  const target = new Date(date + 'T' + (time || '00:00'));
  if (Number.isNaN(target.getTime())) return;
  comp.settings.target = target;
  startCountdown(comp);
}

const localDate = (d) => `${d.getFullYear()}-${CustomKinds.two(d.getMonth() + 1)}-${CustomKinds.two(d.getDate())}`;
const localTime = (d) => `${CustomKinds.two(d.getHours())}:${CustomKinds.two(d.getMinutes())}`;

export const countdown = {
  defaults: () => ({
    target: new Date(Date.now() + 86400000),
    eventName: '',
    showDays: false,
    fontSize: VelmoraFormat.DEFAULTS.countdown.fontSize,
    fontColor: VelmoraFormat.DEFAULTS.countdown.fontColor,
  }),
  fromRecord: (c) => ({ target: c.targetTime ? new Date(c.targetTime) : null, eventName: c.eventName, showDays: c.showDays, fontSize: c.fontSize, fontColor: c.fontColor }),
  build(comp) {
    const s = comp.settings;
    comp.value = CustomKinds.valueLine(countdownValue(comp), s.fontSize, s.fontColor, 'countdown-value');
    comp.label = el('div', 'countdown-label', s.eventName || '倒计时');
    comp.content.append(comp.value, comp.label);
    CustomKinds.keepFitted(comp.value);
    if (s.target) startCountdown(comp);
  },
  settings(comp) {
    const s = comp.settings;
    const date = input('date', s.target ? localDate(s.target) : '', () => updateCountdownDateTime(comp, date.value, time.value));
    const time = input('time', s.target ? localTime(s.target) : '', () => updateCountdownDateTime(comp, date.value, time.value));
    return [
      ...fontGroups(comp),
      group('事件名称', input('text', s.eventName, (v) => updateCountdownEventName(comp, v), { placeholder: '输入事件名称' })),
      group(null, checkbox('显示天数（八位数格式）', s.showDays, (on) => toggleCountdownDays(comp, on))),
      group('目标时间', date, time),
    ];
  },
  record(comp) {
    const s = comp.settings;
    return { targetTime: s.target ? s.target.toISOString() : null, eventName: s.eventName, showDays: s.showDays, fontSize: s.fontSize, fontColor: s.fontColor };
  },
};

// The component kinds by name: each gives its settings for a new component and from a stored
// record, draws itself into its box, offers its part of the property panel and writes its
// part of the record.
import { clock } from './kinds/clock.js';
import { countdown } from './kinds/countdown.js';
import { weather } from './kinds/weather.js';
import { schedule } from './kinds/schedule.js';
import { audio } from './kinds/audio.js';
import { media } from './kinds/media.js';

export const KINDS = { clock, countdown, weather, schedule, audio, media };

// After the box has a new size.
export function resized(comp) {
  if (KINDS[comp.kind].resized) KINDS[comp.kind].resized(comp);
}

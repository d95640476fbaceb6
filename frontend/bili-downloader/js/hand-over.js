// The hand-over from the search page, ?bvid=…&quality=…: the video is read and, in that
// quality, queued.
import { parseLink, shownVideo, chooseQuality } from './video-card.js';
import { addToQueue } from './queue.js';

const { delay } = ToolPage;

export async function handOver() {
  const query = new URLSearchParams(location.search);
  const bvid = query.get('bvid');
  if (!bvid) return;
  const quality = query.get('quality');
  await parseLink(bvid);
  // A reload must not queue the video again.
  history.replaceState(history.state, '', location.pathname);
  if (quality === null) return;
  await delay(500);
  if (!shownVideo()) return;
  if (chooseQuality(quality)) await addToQueue();
}

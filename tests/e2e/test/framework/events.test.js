'use strict';
// Events in the framework's own probe program: every page of ours that listens for an event
// gets each emission, in order, with its payload, in the window's page and in its frames, and
// one that starts listening later gets the later ones; a window none of whose pages listens
// gets no message for it at all. Events a command emitted reach the page before its answer,
// however fast they came.

const assert = require('node:assert/strict');
const path = require('node:path');
const test = require('node:test');
const { launch, buildDir, REPO } = require('../../lib/devtools');

const probe = path.join(buildDir(), 'src/framework/tests/framework_qt_probe');
const fixture = path.join(REPO, 'tests/framework/fixture');

// Counts, in the page's window, the events of each name that the program's messages carry
// to it, and the messages that carried them.
function countDeliveries() {
  const transport = qt.webChannelTransport;
  const read = transport.onmessage;
  window.__carried = { messages: 0, events: {} };
  transport.onmessage = (message) => {
    const data = typeof message.data === 'string' ? JSON.parse(message.data) : message.data;
    const events = data.args && Array.isArray(data.args[0]) ? data.args[0] : null;
    if (events) {
      window.__carried.messages++;
      for (let i = 0; i < events.length; i += 2) {
        window.__carried.events[events[i]] = (window.__carried.events[events[i]] || 0) + 1;
      }
    }
    read(message);
  };
  return true;
}

// Listens for "announced" in the page, keeping each payload's n in window.__seen; the way to
// end it stays in window.__stop.
function listenAnnounced() {
  window.__seen = [];
  return window.__VELMORA__.event.listen('announced', (e) => window.__seen.push(e.payload.n)).then((stop) => {
    window.__stop = stop;
    return true;
  });
}

// A frame of our page, by id, showing the probe page under that name.
function addFrame(id) {
  return new Promise((resolve) => {
    const frame = document.createElement('iframe');
    frame.id = id;
    frame.onload = () => resolve(true);
    frame.src = 'e2e.html?name=' + id;
    document.body.appendChild(frame);
  });
}

const range = (from, to) => Array.from({ length: to - from }, (_, i) => from + i);

test('every listening page of a window gets every event in order, and a window without one gets none', async () => {
  const app = await launch({
    binary: probe,
    args: ['serve', '--fixture', fixture, '--identifier', 'com.velmora.e2e.events.' + process.pid],
  });
  try {
    await app.waitForLine('RESULT started yes');
    const control = await app.page('name=control');
    const wallpaper = await app.page('name=wallpaper');
    for (const page of [control, wallpaper]) {
      await page.waitFor('document.readyState === "complete" && typeof qt === "object" && !!qt.webChannelTransport.onmessage');
      await page.evaluate(countDeliveries);
    }
    for (const id of ['a', 'b']) await control.evaluate(addFrame, id);
    const [a, b] = [control.frame('#a'), control.frame('#b')];
    const listening = [control, a, b];
    for (const page of listening) await page.evaluate(listenAnnounced);
    const seen = (page) => page.evaluate('window.__seen');
    // A burst the program emits from a worker, then answers: by the answer the control
    // window's pages have every event of it.
    const burst = (count) => control.evaluate(async (n) => {
      await window.__VELMORA__.core.invoke('burst', { count: n });
      return window.__seen.length;
    }, count);

    assert.equal(await burst(300), 300);
    for (const page of listening) assert.deepEqual(await seen(page), range(0, 300));
    // Several to a message while they keep coming.
    const carried = await control.evaluate('window.__carried');
    assert.equal(carried.events.announced, 300);
    assert.ok(carried.messages < 300, `${carried.messages} messages for 300 events`);
    // The wallpaper window listens to nothing: nothing was sent to it.
    assert.deepEqual(await wallpaper.evaluate('window.__carried'), { messages: 0, events: {} });

    // A frame that starts listening now gets the events from now on; one frame's end of
    // listening ends nobody else's; a same-document navigation of the window's page keeps it.
    await control.evaluate(addFrame, 'c');
    const c = control.frame('#c');
    await c.evaluate(listenAnnounced);
    await a.evaluate('window.__stop()');
    await control.evaluate(() => {
      location.hash = '#moved';
      history.pushState(null, '', '?name=control&pushed=1');
      return true;
    });
    assert.equal(await burst(20), 320);
    assert.deepEqual(await seen(a), range(0, 300));
    assert.deepEqual(await seen(b), range(0, 300).concat(range(0, 20)));
    assert.deepEqual(await seen(c), range(0, 20));
    assert.deepEqual((await seen(control)).slice(300), range(0, 20));

    // Pages that went without a word (a frame navigated, a frame removed) and the window's
    // page ending its own: the next event still reaches the window, whose page lets go of
    // the listeners that went, and after that the window gets no more.
    await b.evaluate(() => {
      location.href = 'e2e.html?name=b-moved';
      return true;
    });
    await control.waitFor('document.getElementById("b").contentWindow.location.search === "?name=b-moved"');
    await control.evaluate(() => {
      document.getElementById('c').remove();
      return window.__stop();
    });
    const before = await control.evaluate('window.__carried.events.announced');
    await burst(1);
    assert.equal(await control.evaluate('window.__carried.events.announced'), before + 1);
    await burst(5);
    assert.equal(await control.evaluate('window.__carried.events.announced'), before + 1);
    assert.equal((await seen(control)).length, 320);

    // A new page in the window: what the earlier one listened to went with it; the new
    // one hears what it listens for.
    await control.evaluate(() => {
      window.__VELMORA__.event.listen('announced', () => {});
      location.reload();
      return true;
    });
    await control.waitFor('document.readyState === "complete" && !window.__carried && !!qt.webChannelTransport.onmessage');
    await control.evaluate(countDeliveries);
    await control.evaluate(() => window.__VELMORA__.core.invoke('burst', { count: 5 }));
    assert.deepEqual(await control.evaluate('window.__carried'), { messages: 0, events: {} });
    await control.evaluate(listenAnnounced);
    assert.equal(await burst(7), 7);
    assert.deepEqual(await seen(control), range(0, 7));
    assert.deepEqual(await wallpaper.evaluate('window.__carried'), { messages: 0, events: {} });
  } finally {
    await app.stop();
  }
});

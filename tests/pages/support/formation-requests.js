'use strict';
// What a formation worker still owes the document that started it. The worker runs on the
// real clock while a test moves the document's clock by hand, so a test that moves it on
// past the watchdog's limit while the worker is still working sees an honest call ended.
// Knowing what is owed, a test moves the clock only once the answers are in.
const { until } = require('./browser');

// Installs the record in every document of the context from then on: each document's
// formationRequests() lists the requests ({type, time}) its workers have not answered.
function recordFormationRequests(context) {
  return context.addInitScript(() => {
    const Native = self.Worker;
    if (typeof Native !== 'function') return;
    const owed = new Set();
    const settle = (worker, id) => {
      for (const r of owed) if (r.worker === worker && (id === undefined || r.id === id)) owed.delete(r);
    };
    class RecordedWorker extends Native {
      constructor(...args) {
        super(...args);
        // Registered before the document's own handler, and run in the same task.
        this.addEventListener('message', (event) => {
          const reply = event.data;
          if (reply && typeof reply === 'object' && reply.started !== true) settle(this, reply.id);
        });
      }

      postMessage(msg, ...rest) {
        if (msg && typeof msg === 'object' && msg.id !== undefined) owed.add({ worker: this, id: msg.id, type: msg.type, time: msg.time });
        return super.postMessage(msg, ...rest);
      }

      terminate() {
        settle(this);
        return super.terminate();
      }
    }
    self.Worker = RecordedWorker;
    self.formationRequests = () => Array.from(owed, (r) => ({ type: r.type, time: r.time }));
  });
}

// Moves the frame's page clock on by ms (jumping, so each timer due runs once), once the
// frame's workers have answered all they owe but the calls that hangs(request) says never
// answer.
async function advanceWhenAnswered(page, frame, ms, hangs = () => false) {
  await until(async () => (await frame.evaluate(() => self.formationRequests())).every(hangs), 'the formation worker\'s answers', 30000);
  await page.clock.fastForward(ms);
}

module.exports = { recordFormationRequests, advanceWhenAnswered };

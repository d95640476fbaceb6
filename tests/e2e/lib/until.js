'use strict';
// Polls cond (sync or async) until it gives a truthy value, which it returns. A throw counts
// as not yet; past the time-out the error names what was awaited and the last value or error.

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(cond, what, timeout) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await cond();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await sleep(100);
  }
}

module.exports = { until };

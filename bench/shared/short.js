'use strict';
// The benchmarks' short mode (VELMORA_BENCH_SHORT=1): a few seconds and one round, so
// that the test command sees each benchmark start, measure and print its table. Its
// figures mean nothing and nothing checks them.

const SHORT = process.env.VELMORA_BENCH_SHORT === '1';

// A benchmark's default options: `full`, or in the short mode `full` with `brief` over it.
const defaults = (full, brief) => (SHORT ? { ...full, ...brief } : { ...full });

module.exports = { SHORT, defaults };
